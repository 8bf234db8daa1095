// Transport: play and pause (reopening a stream about to expire), lists,
// the live edge, the rate and its label, mute, chapter jumps and the tick's
// two toggles.
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane {

namespace {

constexpr double rateStep = 0.25;

double roundedRate(double rate) {
    // std::round rounds halves away from zero.
    return std::clamp(std::round(rate * 100) / 100, PlayerModel::minRate, PlayerModel::maxRate);
}

} // namespace

void PlayerModel::togglePlay() {
    if (!player_->currentItem())
        return;
    if (isPlaying_) {
        player_->pause();
        return;
    }
    if (entryID_ && !Downloads::localFile(library_, *entryID_)) {
        const std::optional<LibraryEntry> entry = library_.entry(*entryID_);
        if (entry && entry->stream &&
            entry->stream->expires.secondsSince(clock_.now()) <= streamReuseMargin) {
            // The stream would run out while playing: a fresh one resumes here.
            pendingResume_ = currentTime_;
            library_.update(*entryID_, true, [](LibraryEntry& e) { e.stream.reset(); });
            postOpen(*entryID_);
            return;
        }
    }
    player_->play(rate_);
}

void PlayerModel::play(const QStringList& keys) {
    if (keys.isEmpty())
        return;
    library_.playNext(keys.mid(1));
    postOpen(keys.front());
}

void PlayerModel::goLive() {
    if (!isLive_)
        return;
    // The player's own tolerance: a live stream seeks faster to a nearby
    // keyframe, and the edge moves anyway.
    QPointer<PlayerModel> self(this);
    player_->seek(liveWindow_.second, false, [self](bool) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->player_->play(1.0);
            },
            Qt::QueuedConnection);
    });
    assignRate(1);
}

double PlayerModel::behindLive() const {
    return isLive_ ? std::max(0.0, liveWindow_.second - currentTime_) : 0;
}

double PlayerModel::remainingAtRate() const {
    if (!meta_ || isLive_)
        return 0;
    return std::max(0.0, meta_->duration - currentTime_) / rate_;
}

void PlayerModel::setRate(double rate) {
    assignRate(roundedRate(rate));
}

void PlayerModel::slower() {
    assignRate(roundedRate(rate_ - rateStep));
    show(QStringLiteral("Speed ") + rateLabel());
}

void PlayerModel::faster() {
    assignRate(roundedRate(rate_ + rateStep));
    show(QStringLiteral("Speed ") + rateLabel());
}

QString PlayerModel::rateLabel() const {
    // QString::number never follows the process locale: 1.25×, not 1,25×.
    const QString number = rate_ == std::trunc(rate_)
                               ? QString::number(static_cast<long long>(rate_))
                               : QString::number(rate_, 'g', 6);
    return number + QStringLiteral("\u00D7");
}

void PlayerModel::toggleMute() {
    setIsMuted(!isMuted_);
    show(isMuted_ ? QStringLiteral("Muted") : QStringLiteral("Sound on"));
}

void PlayerModel::toggleSponsorSkip() {
    sponsorSkip_ = !sponsorSkip_;
    emit settingsChanged();
    show(sponsorSkip_ ? QStringLiteral("SponsorBlock on") : QStringLiteral("SponsorBlock off"));
}

void PlayerModel::togglePauseAtChapterEnd() {
    pauseAtChapterEnd_ = !pauseAtChapterEnd_;
    emit settingsChanged();
    show(pauseAtChapterEnd_ ? QStringLiteral("Will pause at end of chapter")
                            : QStringLiteral("Chapter stop off"));
}

void PlayerModel::setSponsorSkip(bool on) {
    if (std::exchange(sponsorSkip_, on) != on)
        emit settingsChanged();
}

void PlayerModel::setPauseAtChapterEnd(bool on) {
    if (std::exchange(pauseAtChapterEnd_, on) != on)
        emit settingsChanged();
}

void PlayerModel::nextChapter() {
    if (!meta_)
        return;
    for (const Chapter& chapter : meta_->chapters)
        if (chapter.start_time > currentTime_ + 1) {
            seek(chapter.start_time);
            return;
        }
}

void PlayerModel::prevChapter() {
    const std::optional<int> index = chapterIndex(currentTime_);
    if (!index)
        return;
    const auto& chapters = meta_->chapters;
    double target = chapters[static_cast<std::size_t>(*index)].start_time;
    if (currentTime_ - target <= 3 && *index > 0)
        target = chapters[static_cast<std::size_t>(*index - 1)].start_time;
    seek(target);
}

} // namespace orvane
