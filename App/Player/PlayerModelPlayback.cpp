// Position: the player's tick, seeking, chapters at a time, and saving the
// resume position.
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

const std::set<QString>& PlayerModel::autoSkipCategories() {
    static const std::set<QString> categories{
        QStringLiteral("sponsor"), QStringLiteral("selfpromo"), QStringLiteral("interaction")};
    return categories;
}

void PlayerModel::tick(double t) {
    if (!std::isfinite(t) || !entryID_)
        return;
    setCurrentTime(t);
    if (keepPositionUntil_ && t >= *keepPositionUntil_)
        keepPositionUntil_.reset();
    if (isLive_)
        followLiveWindow();

    // Right after a seek or a jump the position is not where the user
    // watches from, and a paused player is not playing into anything.
    const bool settled =
        isPlaying_ && std::abs(t - lastTick_) < 3 && clock_.now().secondsSince(lastSeekAt_) > 1;
    if (settled && sponsorSkip_)
        skipSegmentAt(t);
    if (settled && pauseAtChapterEnd_)
        pauseAtChapterBoundary(t);

    lastTick_ = t;
    updateCaption();
    updateBookmarkHere();
    if (clock_.now().secondsSince(lastSave_) > saveInterval)
        persistPosition();
}

void PlayerModel::followLiveWindow() {
    const std::optional<Player::Range> range = player_->seekableRange();
    if (!range)
        return;
    const auto [start, end] = *range;
    if (!std::isfinite(start) || !std::isfinite(end) || end < start)
        return;
    // Small wobbles of the window would only redraw the timeline.
    if (std::abs(end - liveWindow_.second) <= 0.5 && std::abs(start - liveWindow_.first) <= 0.5)
        return;
    liveWindow_ = {start, end};
    emit positionChanged();
}

void PlayerModel::skipSegmentAt(double t) {
    for (const SkipSegment& segment : segments_) {
        if (!autoSkipCategories().contains(segment.category) || segment.start > t ||
            t >= segment.end - 0.5 || skippedSegments_.contains(segment.id))
            continue;
        // Skipped once per loaded video, also when Undo goes back into it.
        skippedSegments_.insert(segment.id);
        seek(segment.end);
        const auto seconds = static_cast<long long>(std::trunc(segment.end - segment.start));
        const double start = segment.start;
        QPointer<PlayerModel> self(this);
        show(QStringLiteral("Skipped ") + segment.category + QStringLiteral(" · ") +
                 QString::number(seconds) + QStringLiteral("s"),
             [self, start] {
                 if (self)
                     self->seek(start);
             });
        return;
    }
}

void PlayerModel::pauseAtChapterBoundary(double t) {
    const std::optional<int> from = chapterIndex(lastTick_);
    const std::optional<int> to = chapterIndex(t);
    if (!from || !to || *from == *to)
        return;
    player_->pause();
    pauseAtChapterEnd_ = false;
    emit settingsChanged();
    show(QStringLiteral("Paused at end of \u201C") +
         meta_->chapters[static_cast<std::size_t>(*from)].title + QStringLiteral("\u201D"));
}

void PlayerModel::seek(double seconds) {
    const double upper = isLive_ ? liveWindow_.second
                         : meta_ ? meta_->duration
                                 : std::numeric_limits<double>::infinity();
    const double lower = isLive_ ? liveWindow_.first : 0;
    lastSeekAt_ = clock_.now();
    keepPositionUntil_.reset(); // the user's new place counts
    // At least half a second before the end; the start wins when they cross.
    const double target = std::max(lower, std::min(seconds, upper - 0.5));
    QPointer<PlayerModel> self(this);
    player_->seek(target, true, [self](bool) {
        if (self)
            self->updateNowPlaying(true);
    });
    setCurrentTime(target);
    lastTick_ = target;
    updateCaption();
    updateBookmarkHere();
}

void PlayerModel::resumeAt(double seconds) {
    // A player whose item is not ready yet refuses the seek.
    placeWhenReady_ = seconds;
    seek(seconds);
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
    if (keepPositionUntil_ && currentTime_ < *keepPositionUntil_)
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
