// The one media player of the window, as the player model sees it: one item
// at a time, play and pause at a rate, exact seeks, mute, the current time
// and the item's life (ready, failed, ended). MpvPlayer plays through
// libmpv; the model's tests script a fake.
//
// Main thread only. Signals are emitted from the event loop, never from
// inside a call of the model into the player.
#pragma once

#include "Player/PlayerAsset.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

// How an item is to be played.
struct PlayerItemSettings {
    // Start on the first variant of an HLS master playlist (the adapters put
    // their start choice first) rather than the player's own pick.
    bool startOnFirstVariant = false;
    double forwardBufferSeconds = 60;
    // Held to the lowest quality (listen mode) when set, in bits per second.
    std::optional<double> peakBitRate;
    // Where the item opens, seconds; from the beginning without one. The
    // player opens the item there itself, so the start is no seek that could
    // meet an item not yet ready, and the position it reports until then is
    // the start.
    std::optional<double> startSeconds;

    bool operator==(const PlayerItemSettings&) const = default;
};

enum class PlayerItemStatus { unknown, readyToPlay, failed };

// One observation of the network while an item plays.
struct PlayerAccessEvent {
    std::int64_t number = 0;     // counts up per item, from 1
    double observedBitrate = 0;  // bits per second
    double indicatedBitrate = 0; // of the variant playing; 0 when unknown
    QString uri;
    // The variant's rate when playback switched to it with this event (the
    // first event of an item is the switch to its first variant); 0 otherwise.
    double switchBitrate = 0;

    bool operator==(const PlayerAccessEvent&) const = default;
};

// One audio rendition of the current item (a language of the stream).
struct PlayerAudioOption {
    std::int64_t id = 0;
    QString language; // the language tag as the stream gives it; may be empty
    QString title;    // the stream's own name for it; may be empty
    bool isDefault = false;

    bool operator==(const PlayerAudioOption&) const = default;
};

class Player : public QObject {
    Q_OBJECT
public:
    using ItemID = std::int64_t;
    // The seekable stretch of a live stream, seconds.
    using Range = std::pair<double, double>;

    using QObject::QObject;
    ~Player() override = default;

    // Why an address that is neither http, https nor a local file fails.
    static QString refusedAddressReason() {
        return QStringLiteral("only http, https and downloaded files are played");
    }
    // Whether an address is handed to the player at all: http, https and
    // local files only.
    static bool isPlayableAddress(const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return url.isLocalFile() || scheme == QLatin1String("http") ||
               scheme == QLatin1String("https");
    }

    // Makes asset the current item (the previous one ends without further
    // events; its seeks still under way complete unfinished) and returns its
    // identity. The item starts paused; status changes and the end arrive as
    // signals naming it. An address that is not playable fails at once with
    // refusedAddressReason(); the item is then current, without a URL.
    virtual ItemID replaceCurrentItem(const PlayerAsset& asset,
                                      const PlayerItemSettings& settings) = 0;
    virtual std::optional<ItemID> currentItem() const = 0;
    // The address of the current item as it was handed over (a file URL for
    // a downloaded file); none without an item.
    virtual std::optional<QUrl> currentURL() const = 0;

    // Plays at once at rate (which becomes the rate).
    virtual void play(double rate) = 0;
    virtual void pause() = 0;
    // Not paused, with an item loaded or loading (waiting for data counts).
    virtual bool isPlaying() const = 0;
    // Whether the current item waits for data: still opening, or held until
    // more of the stream has come in.
    virtual bool isWaitingForData() const { return false; }

    // The rate playback runs at and starts with; one value.
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;

    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;

    // An exact seek when exact, else the player's own tolerance. done runs
    // once, on the main thread, when the seek completed or was superseded
    // (false when the item went away first).
    virtual void seek(double seconds, bool exact, std::function<void(bool finished)> done) = 0;

    // Seconds; the target of a seek still under way.
    virtual double currentTime() const = 0;
    // The current item's length as the stream tells it; none until known.
    virtual std::optional<double> itemDuration() const = 0;
    virtual std::optional<Range> seekableRange() const = 0;
    // The current item's network observations, oldest first.
    virtual std::vector<PlayerAccessEvent> accessLog() const = 0;
    // The size of the current item's pictures as they are shown; none before
    // the first picture is decoded or for an item without pictures.
    virtual std::optional<QSize> presentationSize() const = 0;

    // The current item's audio renditions in the stream's order; none until
    // the item is loaded or when it has no audio.
    virtual std::optional<std::vector<PlayerAudioOption>> audioOptions() const = 0;
    // Plays the rendition id of item; nothing when item is no longer current.
    virtual void selectAudio(ItemID item, std::int64_t id) = 0;
    // Holds the current item at its lowest variant while a cap is set (listen
    // mode), back on its first variant without one.
    virtual void setPeakBitRate(std::optional<double> bitsPerSecond) = 0;

signals:
    // Every 0.25 s while the position moves, and once on start, stop and
    // jumps; never while paused or before an item is loaded.
    void ticked(double seconds);
    void playingChanged(bool playing);
    void waitingChanged(bool waiting);
    void mutedChanged(bool muted);
    // reason: why it failed (empty otherwise).
    void itemStatusChanged(Player::ItemID item, PlayerItemStatus status, const QString& reason);
    void itemEnded(Player::ItemID item);
};

} // namespace orvane
