// Symbols of the interface as icons of the desktop's icon theme. Each
// carrying widget keeps the symbol's own name in its "symbol" property, so
// tests and the UI automation can tell which symbol a control shows.
#pragma once

#include <QIcon>
#include <QString>

class QAbstractButton;
class QLabel;

namespace orvane {

inline constexpr const char* symbolProperty = "symbol";

// The freedesktop icon name standing in for a symbol name; the symbol name
// itself when there is no mapping.
QString themeIconName(const QString& symbol);
QIcon symbolIcon(const QString& symbol);

void setSymbol(QAbstractButton& button, const QString& symbol);
void setSymbol(QLabel& label, const QString& symbol, int pixelSize);

} // namespace orvane
