/*
 * Sets up the main window's model and holds its plainest state changes. The constructor fills each
 * dependency from the setup or from the application's shared part, reads the stored settings, then
 * hands them to the player and connects its signals. From then on, play state, mute and waiting
 * reports from the player flow into fields here, and views learn of them through the model's own
 * signals. Most setters store first and signal only on a difference; the counters and toasts
 * signal every time.
 */
#include "Player/PlayerModel.h"

#include "Library/Library.h"
#include "Models/VideoID.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Desktop/Desktop.h"
#include "Player/MouseMonitor.h"
#include "Resolver/Engine.h"
#include "Resolver/ResolverError.h"
#include "Resolver/SkipSegments.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"
#include "Sync/Sync.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane {

namespace {

// Stores value in field; true (and only then) when it differs.
template <class T> bool change(T& field, T value) {
    // NaN equals nothing, itself included, so a NaN double would count as a change on every call.
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

PlayerModel::PlayerModel(Library& library, std::unique_ptr<Player> player, PlayerModelSetup setup,
                         QObject* parent)
    : QObject(parent), library_(library), player_(std::move(player)),
      clock_(setup.clock ? *setup.clock : Clock::system()),
      defaults_(setup.defaults ? *setup.defaults : Defaults::standard()),
      engine_(setup.engine ? *setup.engine : Engine::shared()),
      dash_(setup.dash ? *setup.dash : DASHSynth::shared()),
      hls_(setup.hls ? *setup.hls : HLSRewriter::shared()),
      resolveOptions_(std::move(setup.resolveOptions)),
      skipSegments_(setup.skipSegments ? std::move(setup.skipSegments)
                                       : [](QString id) { return Resolver::sponsorSegments(id); }),
      throughput_(defaults_), lastSeekAt_(Date::fromReferenceSeconds(-63113904000.0)) {
    // Unlike the functions below, this has no fallback: null stays null.
    downloads_ = setup.downloads;
    clipboardText_ = setup.clipboardText ? std::move(setup.clipboardText)
                                         : std::function<QString()>(&Desktop::clipboardText);
    alert_ = setup.alert ? std::move(setup.alert) : std::function<void()>(&Desktop::beep);
    chooseClipPath_ =
        setup.chooseClipPath
            ? std::move(setup.chooseClipPath)
            : std::function<std::optional<QString>(const ClipSaveRequest&)>(&ClipSavePanel::choose);
    reveal_ = setup.reveal ? std::move(setup.reveal)
                           : std::function<void(const QString&)>(
                                 [](const QString& path) { Desktop::reveal(path); });
    // Has to come before the player calls below, which pass on the rate and mute state it reads.
    readDefaults();
    lastSave_ = clock_.now();
    // The download manager's queue and the sync engine are created by their
    // own subsystems once they exist; the sync engine's playing query is
    // isPlayingVideo().
    player_->setRate(rate_);
    connectPlayer();
    player_->setMuted(isMuted_);
    installRemoteCommands();
}

PlayerModel::~PlayerModel() {
    // Destroying a stop_source does not request a stop, so tokens taken from it must be told here.
    channelLoopStop_.request_stop();
}

void PlayerModel::readDefaults() {
    showCaptions_ = defaults_.get<bool>(QStringLiteral("captions"), false);
    isMuted_ = defaults_.get<bool>(QStringLiteral("muted"), false);
    // The defaults file is the user's to edit: a rate mpv cannot play at
    // (or none at all) never reaches it.
    const double rate = defaults_.get<double>(QStringLiteral("rate"), 1.0);
    // The finite check comes first because clamp would hand NaN straight back. A stored 9 becomes
    // 4 and 0.1 becomes 0.5, while infinity and NaN fall back to 1 rather than to a limit.
    rate_ = std::isfinite(rate) ? std::clamp(rate, minRate, maxRate) : 1.0;
    const QString length = defaults_.get<QString>(QStringLiteral("searchLength"), QString());
    // A stored length that is not recognised, such as one edited by hand, means no length filter.
    searchLength_ = Resolver::searchLength(length).value_or(Resolver::SearchLength::any);
    searchNewest_ = defaults_.get<bool>(QStringLiteral("searchNewest"), false);
}

void PlayerModel::connectPlayer() {
    // The player is owned by the model and goes with it, so its signals
    // never reach a model that is gone.
    connect(player_.get(), &Player::ticked, this, &PlayerModel::tick);
    connect(player_.get(), &Player::playingChanged, this, &PlayerModel::playingChangedByPlayer);
    connect(player_.get(), &Player::mutedChanged, this, [this](bool muted) {
        // Ends the round trip: when setIsMuted itself caused the report, the field already holds
        // the same value.
        if (muted != isMuted_)
            setIsMuted(muted);
    });
    connect(player_.get(), &Player::itemStatusChanged, this, &PlayerModel::itemStatusChanged);
    connect(player_.get(), &Player::waitingChanged, this, [this](bool waiting) {
        // Kept even when no video is loaded; refreshLoading decides whether it shows.
        waitingForData_ = waiting;
        refreshLoading();
    });
    connect(player_.get(), &Player::itemEnded, this, &PlayerModel::videoEnded);
}

QString PlayerModel::describeFailure(const std::exception_ptr& failure) {
    return ResolverError::describe(failure);
}

std::optional<QString> PlayerModel::videoID(const QString& text) {
    return VideoID::from(text);
}

std::optional<QString> PlayerModel::key(const QString& link) const {
    // The library is asked first, so an entry stored under its full text is found under that text
    // and not reduced to a video id.
    if (library_.contains(link))
        return link;
    return videoID(link);
}

void PlayerModel::adoptSync(std::unique_ptr<Sync> sync) {
    sync_ = std::move(sync);
    if (!sync_)
        return;
    // The query is in place before start, so polling never begins without it. The guarded pointer
    // makes it answer false after the model is gone.
    sync_->setIsPlaying([model = QPointer<PlayerModel>(this)](const QString& key) {
        return model && model->isPlayingVideo(key);
    });
    sync_->start();
}

bool PlayerModel::isPlayingVideo(const QString& key) const {
    return entryID_ && *entryID_ == key && isPlaying_;
}

void PlayerModel::setLoading(std::optional<QString> text) {
    // Kept apart from the shown text, so that clearing it can reveal the waiting text: with a
    // loaded video still short of data, passing none shows "Loading video…" and not an empty
    // badge.
    requestedLoading_ = std::move(text);
    refreshLoading();
}

void PlayerModel::refreshLoading() {
    std::optional<QString> shown = requestedLoading_;
    if (!shown && waitingForData_ && entryID_)
        shown = QStringLiteral("Loading video…");
    if (change(loading_, std::move(shown)))
        emit statusChanged();
}

void PlayerModel::setError(std::optional<QString> error) {
    if (change(error_, std::move(error)))
        emit statusChanged();
}

void PlayerModel::setCurrentTime(double seconds) {
    if (change(currentTime_, seconds))
        emit positionChanged();
}

void PlayerModel::setIsMuted(bool muted) {
    // The field changes before the player does, so a mutedChanged sent in answer finds them equal
    // and goes no further. A change that began in the player's own controls skips the player call
    // but is still stored in the defaults.
    const bool changed = change(isMuted_, muted);
    if (player_->isMuted() != isMuted_)
        player_->setMuted(isMuted_);
    defaults_.set(QStringLiteral("muted"), isMuted_);
    if (changed)
        emit settingsChanged();
}

void PlayerModel::assignRate(double rate) {
    // Takes the rate as given; rounding and the limits belong to setRate.
    const bool changed = change(rate_, rate);
    // One value is the player's default and current rate.
    player_->setRate(rate_);
    defaults_.set(QStringLiteral("rate"), rate_);
    updateNowPlaying();
    if (changed)
        emit settingsChanged();
}

void PlayerModel::playingChangedByPlayer(bool playing) {
    if (change(isPlaying_, playing))
        emit playingChanged();
    // Saves on every report of not playing, even a repeated one, so that a pause does not wait for
    // the next periodic save.
    if (!playing)
        persistPosition();
    showChromeBriefly();
    updateNowPlaying();
}

// ---- Window state -----------------------------------------------------------

void PlayerModel::setMode(AppMode mode) {
    if (change(mode_, mode))
        emit windowChanged();
}

void PlayerModel::setPage(const LibraryPage& page) {
    if (change(page_, page))
        emit windowChanged();
}

void PlayerModel::setPanel(PlayerPanel panel) {
    if (change(panel_, panel))
        emit windowChanged();
}

void PlayerModel::setShowPanel(bool show) {
    if (change(showPanel_, show))
        emit windowChanged();
}

void PlayerModel::setPanelFits(bool fits) {
    if (change(panelFits_, fits))
        emit windowChanged();
}

void PlayerModel::setShowShortcuts(bool show) {
    if (change(showShortcuts_, show))
        emit windowChanged();
}

void PlayerModel::setShowAdd(bool show) {
    if (change(showAdd_, show))
        emit windowChanged();
}

void PlayerModel::setAddText(const QString& text) {
    if (change(addText_, text))
        emit windowChanged();
}

void PlayerModel::setShowSave(bool show) {
    if (change(showSave_, show))
        emit windowChanged();
}

void PlayerModel::setNewCollectionFor(std::optional<QStringList> ids) {
    // None and an empty list are different values here, so going from one to the other signals.
    if (change(newCollectionFor_, std::move(ids)))
        emit windowChanged();
}

void PlayerModel::setConfirmRemove(std::optional<QStringList> ids) {
    if (change(confirmRemove_, std::move(ids)))
        emit windowChanged();
}

void PlayerModel::raiseFocusSearch() {
    // A counter rather than a flag, so that two requests in a row are both seen as changes.
    ++focusSearch_;
    emit focusSearchChanged();
}

void PlayerModel::raiseOpenSettings() {
    ++openSettingsTick_;
    emit openSettingsTickChanged();
}

// ---- Toasts -----------------------------------------------------------------

void PlayerModel::show(const QString& text, std::function<void()> undo) {
    // A fresh id tells apart two toasts with the same text. With one shown at 0 s and another at 3
    // s, the first timer wakes at 5 s, finds a different id and leaves the second up until 8 s.
    const QUuid id = QUuid::createUuid();
    toast_ = Toast{id, text, std::move(undo)};
    emit toastChanged();
    // Only this toast's own timer removes it; a newer toast stays up.
    auto expire = [](QPointer<PlayerModel> self, Clock& clock, QUuid id) -> QCoro::Task<> {
        auto sleeping = clock.sleep(std::chrono::seconds(5));
        co_await sleeping;
        // During the sleep the model may have been destroyed or the toast closed, so both are
        // checked before the id.
        if (self && self->toast_ && self->toast_->id == id)
            self->clearToast();
    };
    // The lambda captures nothing because captures would die with it when show returns, while a
    // coroutine's frame keeps its parameters. The task runs on although its handle is dropped.
    expire(QPointer<PlayerModel>(this), clock_, id);
}

void PlayerModel::clearToast() {
    // Also releases the undo function and whatever it holds.
    toast_.reset();
    emit toastChanged();
}

} // namespace orvane
