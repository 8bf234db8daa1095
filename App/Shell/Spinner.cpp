/*
 * Draws a faint ring with a brighter arc that a timer turns, running only while the widget is
 * shown.
 */
#include "Shell/Spinner.h"

#include "Shell/TextStyles.h"

#include <QPainter>
#include <QTimerEvent>

namespace orvane {

Spinner::Spinner(QWidget* parent, int diameter) : QWidget(parent), diameter_(diameter) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter, diameter);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(quaternaryColor(palette()), 2));
    painter.drawEllipse(box);
    painter.setPen(QPen(secondaryColor(palette()), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negative start
    // makes the arc turn clockwise.
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_)
        return;
    // Twelve steps of 30 degrees make a turn, about 960 ms at 80 ms each.
    angle_ = (angle_ + 30) % 360;
    update();
}

void Spinner::showEvent(QShowEvent*) {
    if (timer_ == 0)
        timer_ = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*) {
    if (timer_ != 0)
        killTimer(timer_);
    timer_ = 0;
}

} // namespace orvane
