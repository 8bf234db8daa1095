// The application's text styles: one table of pixel sizes and weights that
// every view takes its fonts from, and the two dimmed text colours
// ("secondary", "tertiary", "quaternary") derived from the palette.
#pragma once

#include <QColor>
#include <QFont>

class QPalette;
class QWidget;

namespace orvane {

enum class TextStyle {
    body,
    callout,
    caption,
    headline,
    title2,
    titlebarLarge, // the title in the large title bar
    titlebarSmall, // the title in the small title bar
    tip,           // hover tips and the About credits
};

struct TextStyleSpec {
    int pixelSize = 13;
    QFont::Weight weight = QFont::Normal;
};

const TextStyleSpec& textStyleSpec(TextStyle style);

// The widget's own font at the style's size and weight.
QFont styledFont(const QFont& base, TextStyle style);
void applyTextStyle(QWidget& widget, TextStyle style);

// The family whose digits all have one width, so counting readouts (times,
// percentages, counts) do not jitter; Qt has no font-feature setting to ask
// the interface font for tabular digits.
extern const char* const tabularDigitsFamily;
// The font with the tabular-digit family first and its own families after,
// at the same size and weight.
QFont withMonospacedDigits(QFont font);
void applyMonospacedDigits(QWidget& widget);

// The palette's text colour at the alpha of the dimmed levels.
QColor secondaryColor(const QPalette& palette);
QColor tertiaryColor(const QPalette& palette);
QColor quaternaryColor(const QPalette& palette);
// Sets the widget's foreground (window text and text) to the colour.
void applyTextColor(QWidget& widget, const QColor& color);

enum class TextLevel { secondary, tertiary, quaternary };
QColor textLevelColor(const QPalette& palette, TextLevel level);
// Dims the widget's foreground to the level of the text colour it would
// otherwise inherit (its parent's, or the application's), and again each
// time a palette changes, so a dimmed label follows a switch to a dark
// palette instead of keeping the colour it was given at construction.
void applyTextLevel(QWidget& widget, TextLevel level);

} // namespace orvane

namespace orvane {
// A tooltip that shows text exactly as written: markup in a video or page
// title never renders, links or hides the rest.
QString plainToolTip(const QString& text);
} // namespace orvane
