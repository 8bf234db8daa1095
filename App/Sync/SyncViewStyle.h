// What the device-sync views share of their look: the few text styles the
// shell's table does not hold, the orange, green and accent colours, and
// labels that show outside text (device names, titles, links, failures)
// exactly as written.
#pragma once

#include "Shell/TextStyles.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace orvane::SyncViewStyle {

enum class Font { largeTitle, title3, subheadline, caption2 };

void applyFont(QWidget& widget, Font font);

QColor orange();
QColor green();
QColor accent(const QWidget& widget);

// A label showing text as plain text, in the style and colour given.
QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent);
// A colour the palette gives (the secondary text colour, the accent) is
// taken from the palette again whenever it changes, so the page follows a
// change of scheme; a fixed colour (orange, green) stays.
void setColor(QLabel& label, const QColor& color);
// The symbol at the size, drawn in the colour.
void setTintedSymbol(QLabel& label, const QString& symbol, int pixelSize, const QColor& color);

} // namespace orvane::SyncViewStyle

namespace orvane::SyncViewStyle {
// The whole percentage of a fraction, truncated: 0.456 gives 45.
int percent(double fraction);
// A box's heading in the headline font.
QLabel* boxTitle(const QString& text, QWidget* parent);
} // namespace orvane::SyncViewStyle
