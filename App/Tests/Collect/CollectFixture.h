// The Add Videos workbench: the shell views' fixture (offscreen widgets, a
// throwaway library, the fake engine, a virtual clock) with a download
// manager whose job never runs, a player model that queues into it, and an
// Add Videos model on them; helpers that script the engine's answers.
#pragma once

#include "Collect/AddVideosModel.h"
#include "ContentFixture.h"
#include "Downloads/Downloads.h"
#include "Resolver/LinkKind.h"

#include <QStringList>
#include <memory>

namespace orvane::testing {

// The ids of the videos the Add Videos tests list.
inline const QString videoA = QStringLiteral("aaaaaaaaaaa");
inline const QString videoB = QStringLiteral("bbbbbbbbbbb");
inline const QString videoC = QStringLiteral("ccccccccccc");

// The address of the playlist with this id.
inline QString playlist(const char* id) {
    return Resolver::playlistURL(QString::fromLatin1(id));
}

class CollectFixture : public ContentFixture {
protected:
    CollectFixture();
    ~CollectFixture() override;

    // A fresh sheet model (the old one goes).
    AddVideosModel& makeSheet();
    // Types the text and lets the re-parse delay pass, then the look-ups.
    void typeAndSettle(const QString& text);
    // Waits until no row is looking and the peeker is idle.
    bool waitForQuiet();

    // A "list" answer of main-site ids and other sites' links (unconfirmed).
    static json::Value listReply(const QString& title, const QStringList& ids,
                                 const QStringList& otherLinks = {});
    // One "peek" row the real engine makes of a confirmed link.
    static json::Value peekRow(const QString& url, const QString& id, const QString& title,
                               const char* extractor = "Vimeo");

    // Catalogue answers by link (the request's "url"), and the op answers.
    void catalogue(json::Value links, json::Value ops = json::Value::object());
    // The "urls" of every peek request so far, in order.
    std::vector<QStringList> peekRequests() const;

    std::unique_ptr<Downloads> downloads;
    QStringList startedDownloads;
    std::unique_ptr<AddVideosModel> sheet;
};

} // namespace orvane::testing
