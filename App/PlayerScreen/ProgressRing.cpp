/*
 * Paints a fraction as an arc over a fainter circle; setValue asks for a repaint only when the
 * value changes.
 */
#include "PlayerScreen/ProgressRing.h"

#include "Shell/TextStyles.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane {

ProgressRing::ProgressRing(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setFixedSize(sizeHint());
}

void ProgressRing::setValue(double fraction) {
    // NaN is caught first because std::clamp would pass it through.
    const double value = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    if (value == value_)
        return;
    value_ = value;
    update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 2.5;
    // The stroke straddles its path, so the inset keeps it inside: 16 pixels leave an 11 pixel
    // ring.
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = secondaryColor(palette());
    track.setAlphaF(track.alphaF() * 0.4);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    // The arc starts at the top and a negative span runs clockwise: 0.25 gives -1440, a quarter
    // turn.
    painter.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::FlatCap));
    // Qt's angles are sixteenths of a degree, counter-clockwise from 3 o'clock.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(value_ * 360 * 16)));
}

} // namespace orvane
