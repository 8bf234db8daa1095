#include "Tavrel/FocusRing.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace orvane {

QColor FocusRing::color(const QPalette& palette) {
    // The active highlight even in a window in the background: the ring is
    // where typing goes once the window is back.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

void FocusRing::paint(QPainter& painter, const QRectF& box, const QPalette& palette,
                      double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(palette), width));
    const double inset = width / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void FocusRing::paintIfFocused(QPainter& painter, const QWidget& widget, double radius) {
    if (widget.hasFocus())
        paint(painter, QRectF(widget.rect()), widget.palette(), radius);
}

} // namespace orvane
