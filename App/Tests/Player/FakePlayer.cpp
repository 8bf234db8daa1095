/*
 * Loads, plays and seeks are recorded as the model makes them and change the fake's state at once,
 * while the signals that follow from a load or a change of playing are queued. A test therefore
 * has to let the event loop run before it looks for them. The scripted events, in contrast, are
 * emitted during the call, and a seek stays open until the test completes it or another load ends
 * it.
 */
#include "FakePlayer.h"

#include <QMetaObject>
#include <utility>

namespace orvane::testing {

Player::ItemID FakePlayer::replaceCurrentItem(const PlayerAsset& asset,
                                              const PlayerItemSettings& settings) {
    const ItemID item = next_++;
    current_ = item;
    // As the real player: the item opens at its start.
    time_ = settings.startSeconds.value_or(0);
    loads.push_back(Load{asset, settings, item});
    // The refused item stays current, but currentURL() answers nothing for it.
    refused_ = !isPlayableAddress(asset.url);
    // As the real player: the old item's seeks end unfinished, and a refused
    // address fails, both from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, waiting = std::exchange(pendingSeeks_, {}), item] {
            // The exchange took these at the call, so a seek made on the new item before this runs
            // is not among them.
            for (const auto& done : waiting)
                done(false);
            if (refused_ && current_ == item)
                emit itemStatusChanged(item, PlayerItemStatus::failed, refusedAddressReason());
        },
        Qt::QueuedConnection);
    return item;
}

void FakePlayer::setPlaying(bool playing) {
    if (playing == playing_)
        return;
    playing_ = playing;
    // As the real player: from the event loop, after the call returned.
    QMetaObject::invokeMethod(
        this, [this, playing] { emit playingChanged(playing); }, Qt::QueuedConnection);
}

void FakePlayer::play(double rate) {
    plays.push_back(rate);
    rate_ = rate;
    // Without an item the play is recorded, yet nothing starts.
    setPlaying(current_.has_value());
}

void FakePlayer::pause() {
    ++pauses;
    setPlaying(false);
}

void FakePlayer::seek(double seconds, bool exact, std::function<void(bool)> done) {
    seeks.push_back(Seek{seconds, exact});
    time_ = seconds;
    if (done)
        pendingSeeks_.push_back(std::move(done));
}

void FakePlayer::selectAudio(ItemID item, std::int64_t id) {
    if (current_ == item)
        audioSelections.push_back(id);
}

void FakePlayer::completeSeeks(bool finished) {
    std::vector<std::function<void(bool)>> waiting;
    // The list is emptied first, so a callback that seeks again adds to a fresh list and not to
    // the one being walked.
    waiting.swap(pendingSeeks_);
    for (const auto& done : waiting)
        done(finished);
}

void FakePlayer::status(PlayerItemStatus status, const QString& reason) {
    if (current_)
        emit itemStatusChanged(*current_, status, reason);
}

void FakePlayer::staleStatus(ItemID item, PlayerItemStatus status) {
    emit itemStatusChanged(item, status, QStringLiteral("stale"));
}

void FakePlayer::end() {
    if (!current_)
        return;
    // Its signal is queued, so itemEnded reaches the model before playingChanged.
    setPlaying(false);
    emit itemEnded(*current_);
}

void FakePlayer::tick(double seconds) {
    time_ = seconds;
    emit ticked(seconds);
}

void FakePlayer::muteFromOutside(bool muted) {
    muted_ = muted;
    emit mutedChanged(muted);
}

} // namespace orvane::testing
