// Position: the player's tick, seeking, chapters at a time, and saving the
// resume position.
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

void PlayerModel::tick(double t) {
    if (!std::isfinite(t) || !entryID_)
        return;
    setCurrentTime(t);
    lastTick_ = t;
    updateCaption();
    updateBookmarkHere();
    if (clock_.now().secondsSince(lastSave_) > saveInterval)
        persistPosition();
}

void PlayerModel::seek(double seconds) {
    const double upper = isLive_ ? liveWindow_.second
                         : meta_ ? meta_->duration
                                 : std::numeric_limits<double>::infinity();
    const double lower = isLive_ ? liveWindow_.first : 0;
    lastSeekAt_ = clock_.now();
    // At least half a second before the end; the start wins when they cross.
    const double target = std::max(lower, std::min(seconds, upper - 0.5));
    QPointer<PlayerModel> self(this);
    player_->seek(target, true, [self](bool) {
        if (self)
            self->updateNowPlaying();
    });
    setCurrentTime(target);
    lastTick_ = target;
    updateCaption();
    updateBookmarkHere();
}

std::optional<int> PlayerModel::chapterIndex(double t) const {
    if (!meta_)
        return std::nullopt;
    for (int i = static_cast<int>(meta_->chapters.size()) - 1; i >= 0; --i)
        if (meta_->chapters[static_cast<std::size_t>(i)].start_time <= t)
            return i;
    return std::nullopt;
}

std::optional<Chapter> PlayerModel::chapter(double t) const {
    const std::optional<int> index = chapterIndex(t);
    if (!index)
        return std::nullopt;
    return meta_->chapters[static_cast<std::size_t>(*index)];
}

void PlayerModel::persistPosition() {
    if (player_->currentItem()) {
        const std::vector<PlayerAccessEvent> log = player_->accessLog();
        if (!log.empty())
            throughput_.observe(log.back().number, log.back().observedBitrate);
    }
    if (!entryID_ || !meta_ || currentTime_ <= 0 || isLive_)
        return;
    const Date now = clock_.now();
    lastSave_ = now;
    const double at = currentTime_;
    const double duration = meta_->duration;
    library_.update(*entryID_, true, [at, now, duration](LibraryEntry& entry) {
        entry.position = at;
        entry.lastWatched = now;
        entry.finished = duration > 0 && duration - at < 60;
    });
}

} // namespace orvane
