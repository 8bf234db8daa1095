// Full screen and the chrome of the player model: toggling the main
// window's full screen, the player controls that hide 2.5 s after the last
// activity while a video plays in full screen, the pointer hidden with
// them (over the video only), and the key monitor's installation.
#include "Platform/Async/Clock.h"
#include "Player/KeyMonitor.h"
#include "Player/MouseMonitor.h"
#include "Player/PlayerModel.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace orvane {
namespace {

// Used when no window was set: the first top-level widget whose object name starts with "main", or
// null, which both callers check for.
QWidget* firstMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName().startsWith(QLatin1String("main")))
            return widget;
    return nullptr;
}

} // namespace

void PlayerModel::setIsFullScreen(bool fullScreen) {
    if (isFullScreen_ == fullScreen)
        return;
    // Set before fullScreenChanged() runs, because that method and pokeChrome() branch on the new
    // value.
    isFullScreen_ = fullScreen;
    fullScreenChanged();
    emit chromeChanged();
}

void PlayerModel::setWindow(QWidget* window) {
    window_ = window;
}

void PlayerModel::setPointerOnChrome(bool on) {
    const bool changed = pointerOnChrome_ != on;
    pointerOnChrome_ = on;
    if (changed)
        emit chromeChanged();
    // Runs even when the value is unchanged: with the pointer on the chrome it cancels the pending
    // hide, and off it the delay starts again.
    pokeChrome();
}

void PlayerModel::setChromeVisible(bool visible) {
    if (chromeVisible_ == visible)
        return;
    chromeVisible_ = visible;
    emit chromeChanged();
}

void PlayerModel::toggleFullScreen() {
    if (!isFullScreen_ && meta_ && mode_ == AppMode::library)
        setMode(AppMode::player);
    QWidget* target = window_ ? window_.data() : firstMainWindow();
    if (!target)
        return;
    // The XOR flips only the full-screen bit, so a maximized window keeps that state.
    // isFullScreen_ is not changed here but in setIsFullScreen().
    target->setWindowState(target->windowState() ^ Qt::WindowFullScreen);
}

void PlayerModel::fullScreenChanged() {
    if (chromeTimer_) {
        chromeTimer_->request_stop();
        chromeTimer_.reset();
    }
    setChromeVisible(true);
    if (isFullScreen_) {
        if (!mouseMonitor_) {
            QWidget* target = window_ ? window_.data() : firstMainWindow();
            QWindow* handle = target ? target->windowHandle() : nullptr;
            QPointer<PlayerModel> self(this);
            mouseMonitor_ = std::make_unique<MouseMonitor>(handle, [self] {
                if (self)
                    self->pokeChrome();
            });
        }
        pokeChrome();
    } else {
        mouseMonitor_.reset();
        // Called directly because pokeChrome() returns early outside full screen and would leave
        // the pointer hidden.
        showPointer();
    }
}

void PlayerModel::setPointerHidden(bool hidden) {
    if (pointerHidden_ == hidden)
        return;
    pointerHidden_ = hidden;
    emit chromeChanged();
}

void PlayerModel::showPointer() {
    setPointerHidden(false);
}

void PlayerModel::pokeChrome() {
    if (!isFullScreen_)
        return;
    showPointer(); // the pointer comes back with the mouse's move
    setChromeVisible(true);
    // The earlier sleep must be stopped, or it would hide the controls too soon: with activity at
    // 0 s and 2 s they go at 4.5 s, not 2.5 s.
    if (chromeTimer_) {
        chromeTimer_->request_stop();
        chromeTimer_.reset();
    }
    if (isPlaying_ && !pointerOnChrome_) {
        chromeTimer_.emplace();
        hideChromeLater(QPointer<PlayerModel>(this), chromeTimer_->get_token());
    }
}

QCoro::Task<> PlayerModel::hideChromeLater(QPointer<PlayerModel> self, std::stop_token stop) {
    // Reads self before the first suspension, so the caller must pass a live model; after the
    // await it may be gone.
    Clock& clock = self->clock_;
    auto sleeping = clock.sleep(chromeHideDelay, stop);
    co_await sleeping;
    if (stop.stop_requested() || !self)
        co_return;
    // Checked again after the sleep, since playback may have paused meanwhile without a poke to
    // cancel this task.
    if (!self->isFullScreen_ || !self->isPlaying_ || self->pointerOnChrome_)
        co_return;
    self->chromeTimer_.reset();
    self->setChromeVisible(false);
    self->setPointerHidden(true);
}

KeyMonitor& PlayerModel::installKeyMonitor() {
    // A repeated call returns the monitor found among the direct children instead of creating a
    // second one.
    if (auto* existing = findChild<KeyMonitor*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new KeyMonitor(*this);
}

} // namespace orvane
