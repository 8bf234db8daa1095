/*
 * Keeps a desktop media service in step with the player model, in both directions. Model signals
 * lead to update, which takes a fresh snapshot through infoFor and publishes it. Desktop commands
 * run closures from commandsFor, which act on the model and publish nothing themselves, so their
 * effect shows once the model signals a change. Both directions derive the track id by the same
 * expression, which lets a position request be matched to the current video.
 */
#include "Player/NowPlaying.h"

#include "Player/PlayerModel.h"

namespace orvane {

NowPlaying::NowPlaying(PlayerModel& model, QDBusConnection connection)
    : model_(&model),
      service_(std::make_unique<MprisService>(commandsFor(model), std::move(connection))) {
    connect(&model, &PlayerModel::nowPlayingChanged, this, &NowPlaying::update);
    // A settings change is no jump, so it republishes without announcing a seek.
    connect(&model, &PlayerModel::settingsChanged, this, [this] { update(false); });
}

NowPlaying::~NowPlaying() = default;

std::optional<NowPlayingInfo> NowPlaying::infoFor(const PlayerModel& model) {
    const auto& meta = model.meta();
    if (!meta)
        return std::nullopt;
    NowPlayingInfo info;
    const double t = model.currentTime();
    const auto chapter = model.chapter(t);
    info.title = chapter ? chapter->title + QStringLiteral(" — ") + meta->title : meta->title;
    info.artist = meta->channel;
    info.duration = meta->duration;
    info.elapsed = t;
    info.playing = model.isPlaying();
    // Paused at a set rate of 1.5, this gives 0 while defaultRate stays 1.5.
    info.rate = model.isPlaying() ? model.rate() : 0;
    info.defaultRate = model.rate();
    info.volume = model.isMuted() ? 0 : 1;
    // Must stay the same expression as in setPosition, or its requests would be ignored.
    info.trackId = MprisService::trackPath(model.entryID().value_or(meta->id));
    return info;
}

RemoteCommands NowPlaying::commandsFor(PlayerModel& model) {
    QPointer<PlayerModel> m(&model);
    RemoteCommands commands;
    commands.playPause = [m] {
        if (m)
            m->togglePlay();
    };
    commands.play = [m] {
        // togglePlay would pause a running video, so a repeated play must do nothing.
        if (m && !m->isPlaying())
            m->togglePlay();
    };
    commands.pause = [m] {
        if (m)
            m->player().pause();
    };
    commands.next = [m] {
        if (m)
            m->nextChapter();
    };
    commands.previous = [m] {
        if (m)
            m->prevChapter();
    };
    commands.seekBy = [m](double offset) {
        if (m && m->meta())
            m->seek(m->currentTime() + offset);
    };
    commands.setPosition = [m](const QString& trackId, double position) {
        // Only for the video playing now: a stale request names another.
        if (!m || !m->meta())
            return;
        const QString current = MprisService::trackPath(m->entryID().value_or(m->meta()->id));
        if (trackId == current)
            m->seek(position);
    };
    commands.position = [m] {
        return m ? m->currentTime() : 0.0;
    };
    // The player knows only muted or not: no volume mutes, any volume unmutes.
    commands.setVolume = [m](double volume) {
        // Toggles only on a difference: 0.4 while muted unmutes, 0 while muted changes nothing.
        if (m && (volume <= 0) != m->isMuted())
            m->toggleMute();
    };
    // The model rounds and clamps the rate as it does for its own controls;
    // the published rate then follows.
    commands.setRate = [m](double rate) {
        if (m)
            m->setRate(rate);
    };
    commands.raise = [m] {
        if (m && m->window()) {
            m->window()->show();
            m->window()->raise();
            m->window()->activateWindow();
        }
    };
    return commands;
}

void NowPlaying::update(bool afterSeek) {
    if (!model_)
        return;
    // Without a video the last information stays.
    if (const auto info = infoFor(*model_))
        service_->publish(*info);
    // Follows the publish, so the service already holds the new position; sent even without a
    // video.
    if (afterSeek)
        service_->seeked(model_->currentTime());
}

} // namespace orvane
