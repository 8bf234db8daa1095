// The player's item: built from a download, the rewritten HLS master, the
// synthesised DASH playlist or a plain address with headers; followed until
// it is ready, fails (and is recovered) or ends (and Up Next continues).
#include "Library/Library.h"
#include "Library/Log.h"
#include "Player/PlayerModel.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QMetaObject>
#include <cmath>
#include <utility>

namespace orvane {

PlayerAsset PlayerModel::asset(const QUrl& url,
                               const std::optional<std::map<QString, QString>>& headers) {
    if (headers && !headers->empty())
        return PlayerAsset{url, headers};
    return PlayerAsset{url, std::nullopt};
}

void PlayerModel::load(const QUrl& url, bool hls, const std::optional<std::vector<DASHTrack>>& dash,
                       const std::optional<std::map<QString, QString>>& headers, double startAt) {
    PlayerAsset chosen;
    QString refused;
    try {
        if (dash && entryID_)
            chosen = PlayerAsset{dash_.asset(*entryID_, *dash).playerURL, std::nullopt};
        else if (hls)
            chosen = PlayerAsset{hls_.asset(url).playerURL, std::nullopt};
        else
            chosen = asset(url, headers);
    } catch (const std::exception& error) {
        refused = QString::fromUtf8(error.what());
    }

    PlayerItemSettings settings;
    settings.startOnFirstVariant = hls;
    settings.forwardBufferSeconds = 60;
    if (listenMode_)
        settings.peakBitRate = 150000;
    // A start of a second or less plays from the beginning.
    if (startAt > 1)
        settings.startSeconds = startAt;
    // An address the adapters refuse still replaces the item (the previous
    // video must not play on): the player refuses the empty address, and
    // that one failure carries the adapter's reason.
    item_ = player_->replaceCurrentItem(chosen, settings);
    itemRefusal_ = refused.isEmpty() ? std::nullopt : std::optional(refused);
    placeWhenReady_.reset();
    throughput_.reset();
    setCurrentTime(startAt);
    lastTick_ = startAt;
    updateCaption();
    updateBookmarkHere();
}

void PlayerModel::itemStatusChanged(Player::ItemID item, PlayerItemStatus status,
                                    const QString& reason) {
    if (!item_ || *item_ != item || player_->currentItem() != item)
        return;
    switch (status) {
    case PlayerItemStatus::failed:
        if (itemRefusal_)
            recover(*itemRefusal_);
        else
            recover(reason.isEmpty() ? QStringLiteral("playback failed") : reason);
        return;
    case PlayerItemStatus::readyToPlay:
        if ((!meta_ || meta_->duration <= 0) && !isLive_)
            QMetaObject::invokeMethod(
                this, [this, item] { adoptStreamDuration(item); }, Qt::QueuedConnection);
        // The item opened at its start by itself (see load): no seek here,
        // which could still meet the item before the player is done with it.
        if (const std::optional<double> place = std::exchange(placeWhenReady_, std::nullopt))
            seek(*place);
        player_->play(rate_);
        setupAudioOptions();
        updateNowPlaying();
        return;
    case PlayerItemStatus::unknown:
        return;
    }
}

void PlayerModel::adoptStreamDuration(Player::ItemID item) {
    const std::optional<double> duration = player_->itemDuration();
    if (!duration || !std::isfinite(*duration) || *duration <= 0)
        return;
    if (player_->currentItem() != item || !entryID_)
        return;
    const QString key = *entryID_;
    Log::info(QStringLiteral("length from the stream: %1 %2s")
                  .arg(key, QString::number(*duration, 'f', 0)));
    if (meta_) {
        meta_->duration = *duration;
        emit videoChanged();
    }
    const double seconds = *duration;
    library_.update(key, true, [seconds](LibraryEntry& entry) { entry.meta.duration = seconds; });
    updateNowPlaying();
}

void PlayerModel::recover(const QString& reason) {
    if (entryID_ && recoveries_ < maxRecoveries) {
        ++recoveries_;
        const double at = currentTime_;
        Log::error(QStringLiteral("recovering (") + reason + QStringLiteral(") at ") +
                   QString::number(at, 'g', 12));
        pendingResume_ = at;
        library_.update(*entryID_, true, [at](LibraryEntry& entry) {
            entry.stream.reset();
            entry.position = at;
        });
        postOpen(*entryID_);
        return;
    }
    setError(QStringLiteral("Playback failed: ") + reason);
}

void PlayerModel::videoEnded(Player::ItemID item) {
    if (!item_ || *item_ != item || player_->currentItem() != item)
        return;
    if (meta_)
        setCurrentTime(meta_->duration);
    persistPosition();
    for (const QString& next : library_.org().upNext) {
        if (!library_.contains(next))
            continue;
        Log::info(QStringLiteral("up next: ") + next);
        postOpen(next);
        return;
    }
}

} // namespace orvane
