/*
 * Uses one event filter on two objects: on the view, to notice a new parent or a show, and on its
 * current window, to notice state changes. followWindow moves the second filter along with the
 * view, and apply turns the state into chrome visibility and a signal.
 */
#include "Shell/FullScreenObserver.h"

#include <QEvent>

namespace orvane {

FullScreenObserver::FullScreenObserver(QWidget& view) : QObject(&view), view_(view) {
    view.installEventFilter(this);
    followWindow();
}

void FullScreenObserver::setChrome(std::vector<QPointer<QWidget>> chrome) {
    chrome_ = std::move(chrome);
    // Hides widgets handed over during full screen at once; no signal follows, as the state is
    // unchanged.
    apply(fullScreen_);
}

bool FullScreenObserver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        followWindow();
    } else if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        // One change per transition: the state is already the new one.
        apply(window_->isFullScreen());
    }
    return QObject::eventFilter(watched, event);
}

void FullScreenObserver::followWindow() {
    QWidget* window = view_.window();
    if (window == &view_)
        window = nullptr; // not in a window yet
    if (window == window_)
        return;
    // A destroyed window reads as null here and needs no removal.
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (!window_)
        return;
    window_->installEventFilter(this);
    emit windowChanged(window_);
    apply(window_->isFullScreen());
}

void FullScreenObserver::apply(bool fullScreen) {
    for (const auto& widget : chrome_)
        if (widget)
            widget->setVisible(!fullScreen);
    if (fullScreen_ == fullScreen)
        return;
    fullScreen_ = fullScreen;
    emit fullScreenChanged(fullScreen);
}

} // namespace orvane
