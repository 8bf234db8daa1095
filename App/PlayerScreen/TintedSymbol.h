// Player symbols drawn in a colour of our choosing: the desktop's symbolic
// icons come in one dark grey, which disappears on the dark full-screen
// chrome and cannot show the yellow of a set bookmark.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QAbstractButton;

namespace orvane {

inline constexpr const char* tintProperty = "tint";

QIcon tintedSymbolIcon(const QString& symbol, const QColor& color, int size = 16);
// The symbol in color, or in the button's text colour when color is invalid;
// keeps the symbol name ("symbol") and the colour's name ("tint").
void setTintedSymbol(QAbstractButton& button, const QString& symbol, QColor color = {});

} // namespace orvane
