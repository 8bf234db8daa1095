/*
 * Draws the bar's title as one elided line. Measuring, eliding and painting all take their font
 * from fontFor() with the size of the surrounding strip, so the hint, the shortened text and the
 * drawn text agree. New text, a change of window activity or a new parent asks for a repaint.
 */
#include "Tavrel/TitlebarTitle.h"

#include "Tavrel/TitlebarStrip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace orvane {

TitlebarTitle::TitlebarTitle(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TitlebarTitle::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // The size hint follows the text's width, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QString TitlebarTitle::shownText() const {
    const QFont font = fontFor(TitlebarStrip::sizeFor(this), this->font());
    return QFontMetrics(font).elidedText(text_, Qt::ElideRight, width());
}

QFont TitlebarTitle::fontFor(TitlebarSize size, const QFont& base) {
    QFont font = base;
    // Only the size and weight are replaced; the family and the rest come from the base font.
    font.setPixelSize(size == TitlebarSize::large ? 15 : 13);
    font.setWeight(size == TitlebarSize::large ? QFont::Bold : QFont::DemiBold);
    return font;
}

QSize TitlebarTitle::sizeHint() const {
    const QFontMetrics metrics(fontFor(TitlebarStrip::sizeFor(this), font()));
    return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

QSize TitlebarTitle::minimumSizeHint() const {
    // No minimum width lets a narrow bar squeeze the title, which then elides, while the line
    // keeps its full height.
    return {0, sizeHint().height()};
}

void TitlebarTitle::changeEvent(QEvent* event) {
    // A new parent may be in a strip of another size, which changes the font.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::ParentChange)
        update();
    QWidget::changeEvent(event);
}

void TitlebarTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = fontFor(TitlebarStrip::sizeFor(this), this->font());
    painter.setFont(font);
    const bool active = window() == nullptr || window()->isActiveWindow();
    painter.setOpacity(active ? 1 : 0.5);
    painter.setPen(palette().color(QPalette::WindowText));
    // One line: what does not fit ends in an ellipsis rather than wrapping.
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

} // namespace orvane
