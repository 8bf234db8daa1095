/*
 * Runs a callback for chosen events of one widget, from an event filter that is the widget's child
 * and lets the events pass on.
 */
#include "Shell/PaletteFollower.h"

#include <algorithm>

namespace orvane {

PaletteFollower::PaletteFollower(QWidget& widget, std::initializer_list<QEvent::Type> events,
                                 std::function<void(QWidget&)> refresh)
    : QObject(&widget), events_(events), refresh_(std::move(refresh)) {
    widget.installEventFilter(this);
}

bool PaletteFollower::eventFilter(QObject* watched, QEvent* event) {
    if (std::find(events_.begin(), events_.end(), event->type()) != events_.end()) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            refresh_(*widget);
    }
    // False passes the event on, so the widget handles it after refresh has run.
    return false;
}

} // namespace orvane
