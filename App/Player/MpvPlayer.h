// The player, played by libmpv: one mpv instance without configuration
// files, scripts or the yt-dlp hook, which never follows unsafe playlist
// entries and keeps the last frame at the end. Each item is a "loadfile …
// replace" known by its playlist entry id; events of other entries are
// ignored. Addresses and header fields reach mpv only as structured values,
// never spliced into command or option text.
//
// Main thread only: mpv's events are drained on the main loop. That thread
// also draws mpv's frames, so it never waits for mpv: items, seeks and
// settings go in as asynchronous requests, and what the player reports is
// what mpv sent, from observed properties and the replies to those requests.
#pragma once

#include "Player/MpvRenderContext.h"
#include "Player/Player.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace orvane {

class MpvPlayer final : public Player {
    Q_OBJECT
public:
    struct Options {
        // "libmpv" draws through the render context; "null" for tests.
        QString videoOutput = QStringLiteral("libmpv");
        QString audioOutput; // mpv's choice when empty; "null" for tests
        // How long the current item may wait for data without any coming
        // before it fails ("the server stopped sending").
        std::chrono::milliseconds stallTimeout{30000};
    };

    // The failure reason of an item whose server stopped sending.
    static QString stalledReason() { return QStringLiteral("the server stopped sending"); }

    // A stream that ends more than this before its length broke off.
    static constexpr double earlyEndMargin = 5;

    // mpv itself is made when the first item or render context needs it;
    // an item it cannot be made for fails, a render context throws
    // std::runtime_error.
    explicit MpvPlayer(Options options, QObject* parent = nullptr);
    MpvPlayer() : MpvPlayer(Options{}) {}
    ~MpvPlayer() override;

    ItemID replaceCurrentItem(const PlayerAsset& asset,
                              const PlayerItemSettings& settings) override;
    std::optional<ItemID> currentItem() const override { return item_; }
    std::optional<QUrl> currentURL() const override { return url_; }
    void play(double rate) override;
    void pause() override;
    bool isPlaying() const override { return playing_; }
    bool isWaitingForData() const override { return waiting_; }
    double rate() const override { return rate_; }
    void setRate(double rate) override;
    bool isMuted() const override { return muted_; }
    void setMuted(bool muted) override;
    void seek(double seconds, bool exact, std::function<void(bool finished)> done) override;
    double currentTime() const override;
    std::optional<double> itemDuration() const override;
    std::optional<Range> seekableRange() const override;
    std::vector<PlayerAccessEvent> accessLog() const override { return accessLog_; }
    std::optional<QSize> presentationSize() const override;

    // The render context for the surface that shows the video; one at a
    // time (a request while one lives throws std::logic_error), made again
    // after it was freed (a surface whose GL context was replaced).
    std::unique_ptr<MpvRenderContext> createSoftwareRenderContext();
    std::unique_ptr<MpvRenderContext>
    createOpenGLRenderContext(MpvRenderContext::GetProcAddress getProcAddress, void* context);
    bool hasRenderContext() const;

    std::optional<std::vector<PlayerAudioOption>> audioOptions() const override;
    void selectAudio(ItemID item, std::int64_t id) override;
    void setPeakBitRate(std::optional<double> bitsPerSecond) override;
    // The audio rendition playing now (mpv's "aid"); none without one.
    std::optional<std::int64_t> audioTrack() const;

private:
    // A property this player sets and mpv also changes by itself (pause at
    // the end, mute from a key): while a change of ours is on its way, what
    // mpv reports of it may still be the value from before, so it counts
    // only once mpv confirmed the value our change left.
    struct Controlled {
        const char* name;
        int format;           // an mpv_format
        std::uint8_t request; // what its replies are tagged with
        int inFlight = 0;     // sets and confirmations not answered yet
    };
    // One entry of mpv's track list.
    struct Track {
        std::int64_t id = 0;
        QString type; // "audio", "video", "sub"
        QString language;
        QString title;
        bool isDefault = false;
        bool selected = false;
        double hlsBitrate = 0;
    };

    // The mpv instance, made on first use with the state kept until then.
    // Throws std::runtime_error when mpv cannot be set up.
    mpv_handle* handle();
    static void wakeup(void* self);
    void drain();
    void handle(const mpv_event& event);
    void commandReplied(const mpv_event& event);
    void propertyReplied(const mpv_event& event);
    void propertyChanged(const char* name, const void* value, int format);
    void applyFlag(const std::string& name, bool flag);
    void applySpeed(double speed);
    void loadReplied(ItemID item, int error, const mpv_node& result);
    void becomeReady();
    void setControlled(Controlled& state, void* value);
    void controlledSet(Controlled& state, const mpv_event& event);
    void controlledRead(Controlled& state, const void* value);
    void readTracks(const void* node);
    void readCacheState(const void* node);
    Controlled* controlled(const std::string& name);
    Controlled* controlled(std::uint8_t request);
    bool mpvPlaysItem() const { return entry_ && started_ == entry_; }
    void updatePlaying();
    void emitTick();
    void finishSeeks(bool finished);
    void sample();
    void endItem();
    void setFlag(Controlled& state, bool value);
    void announceMuted();
    void failSoon(ItemID item, const QString& reason);
    void updateWaiting();
    void stalled();

    Options options_;
    std::shared_ptr<mpv_handle> mpv_; // none until first needed
    std::atomic<bool> drainPosted_{false};
    // Shared with the living render context, so its end frees the place.
    std::shared_ptr<const int> rendererToken_ = std::make_shared<const int>(0);

    std::optional<ItemID> item_; // the current item, loading or loaded
    // mpv's playlist entry of the current item, once its load was answered.
    std::optional<std::int64_t> entry_;
    std::optional<std::int64_t> started_; // the entry mpv last started
    std::optional<std::int64_t> fileLoaded_; // the entry mpv last loaded
    ItemID issuedItems_ = 0;              // counts up: items handed to mpv
    bool loaded_ = false;
    bool active_ = false; // loading or loaded, not ended with an error
    bool paused_ = true;
    bool playing_ = false;
    bool pausedForCache_ = false;
    bool waiting_ = false;
    bool muted_ = false;
    bool announcedMuted_ = false; // the state mutedChanged last told
    double rate_ = 1;
    double position_ = 0;
    // Whether mpv's reported position counts: not between a jump (a new
    // item's start, a seek) and mpv's answer to where it landed.
    bool positionSettled_ = false;
    std::uint64_t jumps_ = 0; // counts jumps, so a late answer is known
    // The last jump whose seek mpv took in: a restart mpv reports before
    // then happened before that seek.
    std::uint64_t seekTakenIn_ = 0;
    std::optional<double> duration_;
    QSize displaySize_{0, 0}; // aspect applied; 0 until a picture is decoded
    QSize decodedSize_{0, 0};
    std::optional<Range> seekable_;
    double inputRate_ = 0; // bytes per second mpv's cache last saw
    std::vector<Track> tracks_;
    std::optional<std::int64_t> audioTrack_;
    Controlled pauseState_;
    Controlled muteState_;
    Controlled speedState_;
    std::vector<Controlled*> controlled_;
    std::optional<double> seekTarget_;
    std::vector<std::function<void(bool)>> seeks_;
    std::optional<double> lastTicked_;
    ItemID refusedItems_ = 0; // counts down: items mpv never saw
    QString uri_;
    std::optional<QUrl> url_; // of the item loaded, not of a refused one
    std::vector<PlayerAccessEvent> accessLog_;
    QTimer tickTimer_;
    QTimer sampleTimer_;
    QTimer stallTimer_; // runs while the item waits and no data comes
};

} // namespace orvane
