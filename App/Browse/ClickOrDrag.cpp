/*
 * Tracks one left press in pressedAt_; whichever of drag or click comes first clears it, so the
 * other cannot follow.
 */
#include "Browse/ClickOrDrag.h"

#include <QApplication>
#include <QMouseEvent>

namespace orvane {

void ClickOrDrag::press(QMouseEvent& event) {
    if (event.button() == Qt::LeftButton)
        pressedAt_ = event.position().toPoint();
    event.accept();
}

bool ClickOrDrag::startsDrag(const QMouseEvent& event) {
    // Distance is horizontal plus vertical: with a drag distance of 10, a move by (6, 4) already
    // starts one.
    if (!pressedAt_ || !(event.buttons() & Qt::LeftButton) ||
        (event.position().toPoint() - *pressedAt_).manhattanLength() <
            QApplication::startDragDistance())
        return false;
    pressedAt_.reset();
    return true;
}

bool ClickOrDrag::endsClick(QMouseEvent& event) {
    event.accept();
    if (event.button() != Qt::LeftButton || !pressedAt_)
        return false;
    pressedAt_.reset();
    return true;
}

} // namespace orvane
