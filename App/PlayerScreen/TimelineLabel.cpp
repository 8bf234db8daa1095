/*
 * A plain-text label that paints its own rounded backing and is positioned by its centre instead
 * of its corner. centreAt works from the size the current text needs, so it has to be called again
 * after the text changes.
 */
#include "PlayerScreen/TimelineLabel.h"

#include "Shell/TextStyles.h"

#include <QPainter>
#include <cmath>

namespace orvane {

TimelineLabel::TimelineLabel(const QString& objectName, QWidget* parent) : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    applyTextStyle(*this, TextStyle::caption);
    applyMonospacedDigits(*this);
    setContentsMargins(6, 2, 6, 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TimelineLabel::centreAt(double x, double y) {
    adjustSize();
    const QSize size = sizeHint();
    setGeometry(static_cast<int>(std::lround(x - size.width() / 2.0)),
                static_cast<int>(std::lround(y - size.height() / 2.0)), size.width(),
                size.height());
}

void TimelineLabel::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLabel::paintEvent opens its own, since a
        // widget takes only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.92);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    QLabel::paintEvent(event);
}

} // namespace orvane
