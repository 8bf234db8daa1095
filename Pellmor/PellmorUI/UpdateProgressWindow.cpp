/*
 * Keeps at most one progress window per process: show() builds and centres it or raises the open
 * one, and close() lets go of it.
 */
#include "UpdateProgressWindow.h"

#include "UpdateProgressView.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvane::pellmor {

UpdateProgressWindow& UpdateProgressWindow::shared() {
    static UpdateProgressWindow instance;
    return instance;
}

void UpdateProgressWindow::show(UpdateChecker& checker) {
    if (window_) {
        window_->raise();
        return;
    }
    window_ = new UpdateProgressView(checker, [this] { close(); });
    window_->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void UpdateProgressWindow::close() {
    if (!window_)
        return;
    UpdateProgressView* window = window_;
    // Cleared before hiding, so a nested close() returns at once and a later show() builds a new
    // window while the old one awaits deletion.
    window_.clear();
    window->hide();
    // Later, not now: close() may run inside one of the window's own slots.
    window->deleteLater();
}

} // namespace orvane::pellmor
