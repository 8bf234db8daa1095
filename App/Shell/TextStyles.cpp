#include "Shell/TextStyles.h"

#include <QPalette>
#include <QWidget>

namespace orvane {

const TextStyleSpec& textStyleSpec(TextStyle style) {
    static const TextStyleSpec body{13, QFont::Normal};
    static const TextStyleSpec callout{12, QFont::Normal};
    static const TextStyleSpec caption{10, QFont::Normal};
    static const TextStyleSpec headline{13, QFont::Bold};
    static const TextStyleSpec title2{17, QFont::DemiBold};
    static const TextStyleSpec titlebarLarge{15, QFont::Bold};
    static const TextStyleSpec titlebarSmall{13, QFont::DemiBold};
    static const TextStyleSpec tip{11, QFont::Normal};
    switch (style) {
    case TextStyle::body:
        return body;
    case TextStyle::callout:
        return callout;
    case TextStyle::caption:
        return caption;
    case TextStyle::headline:
        return headline;
    case TextStyle::title2:
        return title2;
    case TextStyle::titlebarLarge:
        return titlebarLarge;
    case TextStyle::titlebarSmall:
        return titlebarSmall;
    case TextStyle::tip:
        return tip;
    }
    return body;
}

QFont styledFont(const QFont& base, TextStyle style) {
    const auto& spec = textStyleSpec(style);
    QFont font = base;
    font.setPixelSize(spec.pixelSize);
    font.setWeight(spec.weight);
    return font;
}

void applyTextStyle(QWidget& widget, TextStyle style) {
    widget.setFont(styledFont(widget.font(), style));
}

namespace {
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}
} // namespace

QColor secondaryColor(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.55);
}

QColor tertiaryColor(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.35);
}

QColor quaternaryColor(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.1);
}

void applyTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

} // namespace orvane

namespace orvane {
QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}
} // namespace orvane
