/*
 * Draws a tinted capsule behind ordinary label text. The constructor and later updates both go
 * through one setter, which stores the state that the painting reads for its fill.
 */
#include "Sync/Chip.h"

#include "Shell/TextStyles.h"
#include "Sync/SyncViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace orvane {

Chip::Chip(const QString& text, bool on, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    SyncViewStyle::applyFont(*this, SyncViewStyle::Font::caption2);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
    setContentsMargins(7, 2, 7, 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set(text, on);
}

void Chip::set(const QString& text, bool on) {
    setText(text);
    on_ = on;
    setObjectName(on ? QStringLiteral("sync-chip-on") : QStringLiteral("sync-chip-icloud-only"));
    applyTextColor(*this, on ? SyncViewStyle::green() : secondaryColor(palette()));
    update();
}

void Chip::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLabel paints the text, since a widget can have
        // only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = on_ ? SyncViewStyle::green() : palette().color(QPalette::WindowText);
        fill.setAlphaF(on_ ? 0.16F : 0.14F);
        // A 40 by 18 chip gives a 39 by 17 frame, so the corner radius is 8.5 and the ends are
        // half circles.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        painter.fillPath(capsule, fill);
    }
    QLabel::paintEvent(event);
}

} // namespace orvane
