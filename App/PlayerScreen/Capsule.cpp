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
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        palette.setColor(role, Qt::white);
    // The buttons' own fills too (a checked toggle, a pressed button, a
    // menu button's frame): the light scheme's pale fills would put the
    // white symbols on near white.
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::Light, QColor(0x5a, 0x5a, 0x5e));
    palette.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x4a));
    palette.setColor(QPalette::Mid, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::Dark, QColor(0x1c, 0x1c, 0x1e));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Base, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    palette.setColor(QPalette::PlaceholderText, QColor(0xa8, 0xa8, 0xad));
    // Disabled controls stay readable over the dark fill.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x9a, 0x9a, 0x9e));
    return palette;
}

} // namespace orvane::Capsule
