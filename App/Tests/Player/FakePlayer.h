// A scripted stand-in for the player in the player model's tests: it records
// what the model asks of it and sends the events a test tells it to, as the
// real player would (only for its current item, after the call returned).
#pragma once

#include "Player/Player.h"

#include <functional>
#include <optional>
#include <vector>

namespace orvane::testing {

class FakePlayer final : public Player {
    Q_OBJECT
public:
    struct Load {
        PlayerAsset asset;
        PlayerItemSettings settings;
        ItemID item = 0;
    };
    struct Seek {
        double seconds = 0;
        bool exact = false;
    };

    ItemID replaceCurrentItem(const PlayerAsset& asset,
                              const PlayerItemSettings& settings) override;
    std::optional<ItemID> currentItem() const override { return current_; }
    std::optional<QUrl> currentURL() const override {
        if (!current_ || loads.empty() || refused_)
            return std::nullopt;
        return loads.back().asset.url;
    }
    void play(double rate) override;
    void pause() override;
    bool isPlaying() const override { return playing_; }
    double rate() const override { return rate_; }
    void setRate(double rate) override { rate_ = rate; }
    bool isMuted() const override { return muted_; }
    void setMuted(bool muted) override { muted_ = muted; }
    void seek(double seconds, bool exact, std::function<void(bool)> done) override;
    double currentTime() const override { return time_; }
    std::optional<double> itemDuration() const override { return duration; }
    std::optional<Range> seekableRange() const override { return seekable; }
    std::vector<PlayerAccessEvent> accessLog() const override { return log; }
    std::optional<QSize> presentationSize() const override { return presentation; }
    std::optional<std::vector<PlayerAudioOption>> audioOptions() const override { return audio; }
    void selectAudio(ItemID item, std::int64_t id) override;
    void setPeakBitRate(std::optional<double> bitsPerSecond) override {
        peakBitRates.push_back(bitsPerSecond);
    }

    // ---- Scripting ----------------------------------------------------------

    void becomeReady() { status(PlayerItemStatus::readyToPlay); }
    void fail(const QString& reason) { status(PlayerItemStatus::failed, reason); }
    void status(PlayerItemStatus status, const QString& reason = {});
    // An event of an item that is no longer current.
    void staleStatus(ItemID item, PlayerItemStatus status);
    void end();
    void tick(double seconds);
    // The user muted in the player's own controls.
    void muteFromOutside(bool muted);
    void completeSeeks(bool finished = true);
    // The item waits for data, or data came again.
    void wait(bool waiting) {
        waiting_ = waiting;
        emit waitingChanged(waiting);
    }
    bool isWaitingForData() const override { return waiting_; }

    const Load& lastLoad() const { return loads.back(); }

    std::vector<Load> loads;
    std::vector<Seek> seeks;
    std::vector<double> plays; // the rate of each play
    int pauses = 0;
    std::optional<double> duration;
    std::optional<Range> seekable;
    std::vector<PlayerAccessEvent> log;
    std::optional<QSize> presentation; // none until a test says a picture was decoded
    std::optional<std::vector<PlayerAudioOption>> audio;
    std::vector<std::int64_t> audioSelections; // on the current item only
    std::vector<std::optional<double>> peakBitRates;

private:
    void setPlaying(bool playing);

    std::optional<ItemID> current_;
    bool refused_ = false; // the current item's address is not played
    ItemID next_ = 1;
    bool playing_ = false;
    bool waiting_ = false;
    bool muted_ = false;
    double rate_ = 1;
    double time_ = 0;
    std::vector<std::function<void(bool)>> pendingSeeks_;
};

} // namespace orvane::testing
