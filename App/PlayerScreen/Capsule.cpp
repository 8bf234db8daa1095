#include "PlayerScreen/Capsule.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace orvane::Capsule {

void paint(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(widget.rect());
    const double radius = outer.height() / 2;
    QPainterPath path;
    path.addRoundedRect(outer, radius, radius);
    painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
    // The edge stroked inside the shape.
    const QRectF edge = outer.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(0.12 * 255)), 1));
    painter.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);
}

QPalette darkPalette(const QPalette& base) {
    QPalette palette = base;
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    return palette;
}

} // namespace orvane::Capsule
