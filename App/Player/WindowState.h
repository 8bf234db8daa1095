// The small values that decide what the main window shows: its side, the
// library page, the player's side-panel tab, and the transient toast.
#pragma once

#include <QString>
#include <QUuid>
#include <cstddef>
#include <functional>
#include <optional>

namespace orvane {

enum class AppMode { player, library };

// The player screen's side-panel tabs; the texts are their titles.
enum class PlayerPanel { chapters, transcript, notes, upNext, comments, info };
QString rawValue(PlayerPanel panel);

// Loading state of the transcript and of the comments.
enum class TranscriptState { none, loading, ready, unavailable };

class LibraryPage {
public:
    // In declaration order; the order feeds the hash.
    enum class Kind {
        home,
        upNext,
        all,
        continueWatching,
        watchLater,
        finished,
        offline,
        devices,
        search,
        collection,
        channel
    };

    constexpr LibraryPage() = default;
    static LibraryPage home() { return LibraryPage(Kind::home); }
    static LibraryPage of(Kind kind) { return LibraryPage(kind); } // a page without payload
    static LibraryPage collection(const QUuid& id);
    static LibraryPage channel(const QString& key);

    Kind kind() const { return kind_; }
    // The collection's id, or the channel's key; empty for the other pages.
    const QUuid& collectionID() const { return collection_; }
    const QString& channelKey() const { return channel_; }

    bool operator==(const LibraryPage& other) const;

private:
    constexpr explicit LibraryPage(Kind kind) : kind_(kind) {}
    Kind kind_ = Kind::home;
    QUuid collection_;
    QString channel_;
};

std::size_t qHash(const LibraryPage& page, std::size_t seed = 0);

// A one-line message with an optional Undo, up for 5 seconds.
struct Toast {
    QUuid id; // new for every toast shown
    QString text;
    std::function<void()> undo;
};

} // namespace orvane

template <> struct std::hash<orvane::LibraryPage> {
    std::size_t operator()(const orvane::LibraryPage& page) const { return orvane::qHash(page); }
};
