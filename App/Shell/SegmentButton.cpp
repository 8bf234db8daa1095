#include "Shell/SegmentButton.h"

#include "Shell/AccessibleControls.h"
#include "Shell/Contrast.h"
#include "Tavrel/FocusRing.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <utility>

namespace orvane {

namespace {

QPainterPath rectPath(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

} // namespace

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QToolButton(parent) {
    // One choice of the row's exclusive choices; before anything it does
    // is announced to assistive technology.
    setAccessibleRole(*this, QAccessible::RadioButton);
    setText(text);
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

QColor SegmentButton::fill(const QPalette& palette, bool checked) {
    if (!checked)
        return palette.color(QPalette::Window);
    // The active highlight even in a window in the background, deepened
    // until its text reads on it; against the window colour of the other
    // segments it then stands out in light and dark schemes alike.
    QColor chosen = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    for (int step = 0; step < 40 && contrastRatio(text, chosen) < textContrast; ++step)
        chosen = chosen.darker(104);
    return chosen;
}

QColor SegmentButton::textColor(const QPalette& palette, bool checked, bool enabled) {
    if (!enabled)
        return palette.color(QPalette::Disabled, QPalette::ButtonText);
    return checked ? palette.color(QPalette::Active, QPalette::HighlightedText)
                   : palette.color(QPalette::WindowText);
}

QSize SegmentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * padding, std::max(22, metrics.height() + 8)};
}

QSize SegmentButton::minimumSizeHint() const {
    // A narrow row may take the padding, never the text.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 8, sizeHint().height()};
}

std::pair<bool, bool> SegmentButton::neighbours() const {
    const QLayout* row = parentWidget() ? parentWidget()->layout() : nullptr;
    if (!row)
        return {false, false};
    const int at = row->indexOf(const_cast<SegmentButton*>(this));
    const auto isSegment = [row](int index) {
        const QLayoutItem* item = row->itemAt(index);
        return item && qobject_cast<SegmentButton*>(item->widget()) && !item->widget()->isHidden();
    };
    return {at > 0 && isSegment(at - 1), at >= 0 && isSegment(at + 1)};
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [before, after] = neighbours();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Rounded where the row ends, square where it goes on.
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (before)
        shape = shape.united(rectPath(box.adjusted(0, 0, -box.width() / 2, 0)));
    if (after)
        shape = shape.united(rectPath(box.adjusted(box.width() / 2, 0, 0, 0)));
    const bool checked = isChecked();
    QColor background = fill(palette(), checked);
    if (isDown() && !checked)
        background = background.darker(112);
    painter.fillPath(shape, background);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(shape.simplified());
    painter.setPen(textColor(palette(), checked, isEnabled()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    FocusRing::paintIfFocused(painter, *this, radius);
}

} // namespace orvane
