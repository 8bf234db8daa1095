/*
 * Reports one window's mouse moves and wheel turns to a callback, through an event filter that
 * lasts as long as the object.
 */
#include "Player/MouseMonitor.h"

#include <QEvent>
#include <QWindow>

namespace orvane {

MouseMonitor::MouseMonitor(QWindow* window, std::function<void()> onActivity)
    : window_(window), onActivity_(std::move(onActivity)) {
    if (window_)
        window_->installEventFilter(this);
}

MouseMonitor::~MouseMonitor() {
    // The window may be destroyed first; the QPointer is then null.
    if (window_)
        window_->removeEventFilter(this);
}

bool MouseMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::Wheel) && onActivity_)
        onActivity_();
    return false;
}

} // namespace orvane
