// The left-button gesture of a card: a press that ends as a click when it is
// released, or as a drag once the pointer moves the platform's drag distance
// with the button held (then no click follows).
#pragma once

#include <QPoint>
#include <optional>

class QMouseEvent;

namespace orvane {

class ClickOrDrag {
public:
    // Remembers a left press; accepts the event.
    void press(QMouseEvent& event);
    // True once, when this move turns the press into a drag.
    bool startsDrag(const QMouseEvent& event);
    // True when this release ends a click; accepts the event.
    bool endsClick(QMouseEvent& event);

private:
    std::optional<QPoint> pressedAt_;
};

} // namespace orvane
