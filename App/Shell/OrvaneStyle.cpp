#include "Shell/OrvaneStyle.h"

#include "Shell/TextStyles.h"

#include <QPainter>
#include <QStyleOption>

namespace orvane {

OrvaneStyle::OrvaneStyle() = default;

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
