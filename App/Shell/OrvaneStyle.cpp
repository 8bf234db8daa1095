/*
 * A proxy style that draws scroll bars without arrow buttons, lays out push button labels with its
 * own gap between symbol and title, and outlines check boxes; the rest goes to the base style. The
 * scroll bar's geometry comes from scrollBarPart alone, which layout, hit testing and painting
 * share, so the thumb is grabbed where it is drawn. In the same way iconAndTextLabel decides for
 * both the drawing and the size hint of a button.
 */
#include "Shell/OrvaneStyle.h"

#include "Shell/Contrast.h"
#include "Shell/TextStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <algorithm>

namespace orvane {

namespace {

// The gap the platform's style leaves between a push button's icon and text
// (it is fixed there, in the label's drawing and in the size hint alike).
constexpr int platformIconTextGap = 4;

// A push button's label that shows both a symbol and a title, without a
// menu arrow: the one this style lays out itself.
const QStyleOptionButton* iconAndTextLabel(const QStyleOption* option) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // The cast gives null for a null option or one of another type, so callers can pass whatever
    // option they were given.
    if (!button || button->icon.isNull() || button->text.isEmpty() ||
        button->features.testFlag(QStyleOptionButton::HasMenu))
        return nullptr;
    return button;
}

const QStyleOptionSlider* scrollBarOption(QStyle::ComplexControl control,
                                           const QStyleOptionComplex* option) {
    return control == QStyle::CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option)
                                           : nullptr;
}

// The parts of a scroll bar without arrow buttons: the groove is the whole
// bar, the thumb lies in it, the pages before and after it.
QRect scrollBarPart(const QStyleOptionSlider& bar, QStyle::SubControl part) {
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QRect& all = bar.rect;
    const int length = horizontal ? all.width() : all.height();
    // Widened to 64 bits because the span between two int limits, and the length times the page
    // below, can exceed an int.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int thumb = length;
    if (range > 0) {
        const qint64 page = std::max(1, bar.pageStep);
        // The thumb's share of the bar is the page's share of the content: a bar 200 long with a
        // range of 300 and a page of 100 gets 200 * 100 / 400 = 50. With no range it fills the
        // bar.
        thumb = static_cast<int>(qint64(length) * page / (range + page));
        // On a bar shorter than the minimum the lower bound falls to the bar's length, since
        // std::clamp needs its lower bound not to exceed the upper.
        thumb = std::clamp(thumb, std::min(length, OrvaneStyle::scrollThumbMinimum), length);
    }
    // The thumb travels over what it leaves free: 150 in the example above, so position 150 of 0
    // to 300 puts its start at 75. upsideDown counts from the other end.
    const int start = range > 0 ? QStyle::sliderPositionFromValue(bar.minimum, bar.maximum,
                                                                  bar.sliderPosition,
                                                                  length - thumb, bar.upsideDown)
                                : 0;
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(all.x() + from, all.y(), size, all.height())
                          : QRect(all.x(), all.y() + from, all.width(), size);
    };
    QRect result;
    switch (part) {
    case QStyle::SC_ScrollBarGroove:
        result = all;
        break;
    case QStyle::SC_ScrollBarSlider:
        result = along(start, thumb);
        break;
    case QStyle::SC_ScrollBarSubPage:
        result = along(0, start);
        break;
    case QStyle::SC_ScrollBarAddPage:
        // The remainder, 200 - 75 - 50 = 75 in the example, so the two pages and the thumb cover
        // the bar without gap or overlap.
        result = along(start + thumb, length - start - thumb);
        break;
    default: // the arrow buttons and the first and last lines: none
        return {};
    }
    // The parts were measured from the left; a horizontal bar in a right-to-left layout is
    // mirrored within its whole rectangle.
    return horizontal ? QStyle::visualRect(bar.direction, all, result) : result;
}

} // namespace

OrvaneStyle::OrvaneStyle() = default;

QColor OrvaneStyle::scrollThumb(const QPalette& palette, bool active) {
    // The Active group is read whatever the state of the window, so the thumb keeps its colour in
    // an inactive one; active here means hovered or pressed. Window and Base are both given as
    // backgrounds, as a bar may lie beside either.
    QColor thumb = palette.color(QPalette::Active, QPalette::WindowText);
    thumb.setAlphaF(active ? 0.55F : 0.4F);
    return withContrast(thumb,
                        {palette.color(QPalette::Active, QPalette::Window),
                         palette.color(QPalette::Active, QPalette::Base)},
                        controlContrast);
}

int OrvaneStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    // The same constant bounds the thumb in scrollBarPart, so code that asks for the metric agrees
    // with the drawing.
    case PM_ScrollBarSliderMin:
        return scrollThumbMinimum;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect OrvaneStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl part, const QWidget* widget) const {
    if (const QStyleOptionSlider* bar = scrollBarOption(control, option))
        return scrollBarPart(*bar, part);
    return QProxyStyle::subControlRect(control, option, part, widget);
}

QStyle::SubControl OrvaneStyle::hitTestComplexControl(ComplexControl control,
                                                      const QStyleOptionComplex* option,
                                                      const QPoint& point,
                                                      const QWidget* widget) const {
    const QStyleOptionSlider* bar = scrollBarOption(control, option);
    if (!bar)
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    // The groove is left out because it covers the whole bar and would also match points on the
    // thumb and the pages.
    for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
        if (scrollBarPart(*bar, part).contains(point))
            return part;
    return SC_None;
}

void OrvaneStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    const QStyleOptionSlider* bar = scrollBarOption(control, option);
    if (!bar || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The track is the window's colour; only the thumb is drawn, inset so
    // it reads as a rounded bar, fuller while it is pressed or hovered.
    painter->fillRect(bar->rect, bar->palette.color(QPalette::Window));
    // With nothing to scroll the thumb would fill the bar, so only the track is painted.
    if (bar->maximum == bar->minimum || !bar->state.testFlag(State_Enabled))
        return;
    const bool active = bar->activeSubControls.testFlag(SC_ScrollBarSlider) &&
                        (bar->state.testFlag(State_Sunken) || bar->state.testFlag(State_MouseOver));
    // The inset affects only the painting; the full part still takes the mouse. A part of 12 by 50
    // is drawn as 6 by 44 with a radius of 3, and one 6 or less across leaves nothing to draw.
    const QRectF thumb = QRectF(scrollBarPart(*bar, SC_ScrollBarSlider)).adjusted(3, 3, -3, -3);
    if (thumb.isEmpty())
        return;
    const qreal radius = std::min(thumb.width(), thumb.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(thumb, radius, radius);
    painter->fillPath(path, scrollThumb(bar->palette, active));
    painter->restore();
}

void OrvaneStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    const QStyleOptionButton* button =
        element == CE_PushButtonLabel ? iconAndTextLabel(option) : nullptr;
    if (!button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The symbol and the title each drawn alone, centred in a part of the
    // label's rectangle, the two parts side by side with the gap between.
    const int textWidth =
        button->fontMetrics.boundingRect(button->rect, Qt::TextShowMnemonic, button->text).width();
    const int iconWidth = button->iconSize.width();
    const int used = iconWidth + iconTextGap + textWidth;
    const QRect& all = button->rect;
    // In a label 120 wide whose symbol, gap and title take 80, the group starts 20 in. When they
    // need more than the label has, it starts at the left edge and the title gets what is left.
    const int left = all.x() + std::max(0, (all.width() - used) / 2);
    // With only a symbol or only a title in each copy, the base style has no pair to space and its
    // fixed gap does not come in.
    QStyleOptionButton symbol = *button;
    symbol.text.clear();
    symbol.rect = QRect(left, all.y(), iconWidth, all.height());
    QStyleOptionButton title = *button;
    title.icon = QIcon();
    title.rect =
        QRect(left + iconWidth + iconTextGap, all.y(),
              std::max(0, all.right() + 1 - (left + iconWidth + iconTextGap)), all.height());
    // No wider than the text, so centring cannot push the title away from the gap.
    title.rect.setWidth(std::min(title.rect.width(), textWidth));
    QProxyStyle::drawControl(element, &symbol, painter, widget);
    QProxyStyle::drawControl(element, &title, painter, widget);
}

QSize OrvaneStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The base size already holds the platform's gap, so only the difference is added; without it
    // the hint would not match the label drawn above.
    if (type == CT_PushButton && iconAndTextLabel(option))
        result.rwidth() += iconTextGap - platformIconTextGap;
    return result;
}

QColor OrvaneStyle::indicatorOutline(const QPalette& palette) {
    return tertiaryColor(palette);
}

void OrvaneStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    // The base style draws the box and its mark first, and the outline goes over them.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox || !option || !painter)
        return;
    // A keyboard-focused box keeps the style's highlighted outline.
    if (option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel in, a pen 1 wide covers whole pixels and stays sharp under antialiasing. With
    // the rectangle made 1 smaller, a box of 16 at 0 has its lines at 0.5 and 15.5, inside its own
    // pixels.
    painter->translate(0.5, 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(indicatorOutline(option->palette), 1));
    painter->drawRect(QRectF(option->rect.adjusted(0, 0, -1, -1)));
    painter->restore();
}

} // namespace orvane
