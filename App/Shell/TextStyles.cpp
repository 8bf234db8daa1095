#include "Shell/TextStyles.h"

#include "Shell/Contrast.h"
#include "Shell/PaletteFollower.h"

#include <QApplication>
#include <QEvent>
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

const char* const tabularDigitsFamily = "DejaVu Sans";

QFont withMonospacedDigits(QFont font) {
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    const QString tabular = QString::fromLatin1(tabularDigitsFamily);
    families.removeAll(tabular);
    families.prepend(tabular);
    font.setFamilies(families);
    return font;
}

void applyMonospacedDigits(QWidget& widget) {
    widget.setFont(withMonospacedDigits(widget.font()));
}

namespace {
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The text colour at alpha, made more opaque where that alpha would leave
// it too faint to read on the window or on a list's rows.
QColor readableDimmed(const QPalette& palette, double alpha) {
    return withContrast(withAlpha(palette.color(QPalette::WindowText), alpha),
                        {palette.color(QPalette::Window), palette.color(QPalette::Base),
                         palette.color(QPalette::AlternateBase)},
                        textContrast);
}
} // namespace

QColor secondaryColor(const QPalette& palette) {
    return readableDimmed(palette, 0.55);
}

QColor tertiaryColor(const QPalette& palette) {
    return readableDimmed(palette, 0.35);
}

// A fill or a rule, never text: it stays as faint as drawn.
QColor quaternaryColor(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.1);
}

namespace {

constexpr const char* textLevelProperty = "orvaneTextLevel";

void setForeground(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

} // namespace

void applyTextColor(QWidget& widget, const QColor& color) {
    // A fixed colour replaces a level the widget followed.
    widget.setProperty(textLevelProperty, QVariant());
    setForeground(widget, color);
}

QColor textLevelColor(const QPalette& palette, TextLevel level) {
    switch (level) {
    case TextLevel::secondary:
        return secondaryColor(palette);
    case TextLevel::tertiary:
        return tertiaryColor(palette);
    case TextLevel::quaternary:
        return quaternaryColor(palette);
    }
    return secondaryColor(palette);
}

namespace {

// The palette the widget would have without its own text colour: its
// parent's, or the application's for a widget of its kind.
QPalette inheritedPalette(const QWidget& widget) {
    if (const QWidget* parent = widget.parentWidget(); parent && !widget.isWindow())
        return parent->palette();
    return QApplication::palette(&widget);
}

void dimToLevel(QWidget& widget) {
    const QVariant level = widget.property(textLevelProperty);
    if (!level.isValid())
        return;
    const QColor color =
        textLevelColor(inheritedPalette(widget), static_cast<TextLevel>(level.toInt()));
    const QPalette& current = widget.palette();
    if (current.color(QPalette::Active, QPalette::WindowText) == color &&
        current.color(QPalette::Inactive, QPalette::WindowText) == color &&
        current.color(QPalette::Active, QPalette::Text) == color)
        return;
    setForeground(widget, color);
}

} // namespace

void applyTextLevel(QWidget& widget, TextLevel level) {
    const bool following = widget.property(textLevelProperty).isValid();
    widget.setProperty(textLevelProperty, static_cast<int>(level));
    dimToLevel(widget);
    // The colour is taken from the inherited palette again whenever it may
    // have changed: a new application palette, a parent's new palette (which
    // reaches the widget as its own palette change) or a new parent.
    if (!following)
        new PaletteFollower(widget,
                            {QEvent::ApplicationPaletteChange, QEvent::PaletteChange,
                             QEvent::ParentChange, QEvent::Polish},
                            dimToLevel);
}

} // namespace orvane

namespace orvane {
QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}
} // namespace orvane
