#include "Shell/OrvaneStyle.h"

#include "Shell/TextStyles.h"

#include <QPainter>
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
    if (!button || button->icon.isNull() || button->text.isEmpty() ||
        button->features.testFlag(QStyleOptionButton::HasMenu))
        return nullptr;
    return button;
}

} // namespace

OrvaneStyle::OrvaneStyle() = default;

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
    const int left = all.x() + std::max(0, (all.width() - used) / 2);
    QStyleOptionButton symbol = *button;
    symbol.text.clear();
    symbol.rect = QRect(left, all.y(), iconWidth, all.height());
    QStyleOptionButton title = *button;
    title.icon = QIcon();
    title.rect =
        QRect(left + iconWidth + iconTextGap, all.y(),
              std::max(0, all.right() + 1 - (left + iconWidth + iconTextGap)), all.height());
    title.rect.setWidth(std::min(title.rect.width(), textWidth));
    QProxyStyle::drawControl(element, &symbol, painter, widget);
    QProxyStyle::drawControl(element, &title, painter, widget);
}

QSize OrvaneStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_PushButton && iconAndTextLabel(option))
        result.rwidth() += iconTextGap - platformIconTextGap;
    return result;
}

QColor OrvaneStyle::indicatorOutline(const QPalette& palette) {
    return tertiaryColor(palette);
}

void OrvaneStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox || !option || !painter)
        return;
    // A keyboard-focused box keeps the style's highlighted outline.
    if (option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(indicatorOutline(option->palette), 1));
    painter->drawRect(QRectF(option->rect.adjusted(0, 0, -1, -1)));
    painter->restore();
}

} // namespace orvane
