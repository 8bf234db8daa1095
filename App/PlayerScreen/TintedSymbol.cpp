/*
 * Recolours symbol icons and puts them on buttons. The colours are baked into pixmaps, so
 * setTintedSymbol has to be called again when the palette, the icon size or the wanted colour
 * changes.
 */
#include "PlayerScreen/TintedSymbol.h"

#include "Shell/Symbols.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

namespace orvane {

QIcon tintedSymbolIcon(const QString& symbol, const QColor& color, int size) {
    const QIcon source = symbolIcon(symbol);
    QIcon tinted;
    // One pixmap at the plain size and one at double size, so the icon stays sharp on high-density
    // screens.
    for (const int scale : {1, 2}) {
        QPixmap pixmap = source.pixmap(QSize(size, size) * scale);
        if (pixmap.isNull())
            continue;
        {
            QPainter painter(&pixmap);
            // SourceIn keeps the pixmap's alpha and replaces its colour, so the shape and its soft
            // edges survive the fill.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), color);
        }
        tinted.addPixmap(pixmap);
    }
    return tinted;
}

void setTintedSymbol(QAbstractButton& button, const QString& symbol, QColor color) {
    if (!color.isValid())
        color = button.palette().color(QPalette::ButtonText);
    // Only the width of the button's icon size is used, as the symbols are drawn square.
    QIcon icon = tintedSymbolIcon(symbol, color, button.iconSize().width());
    // A disabled button shows its symbol in the palette's disabled text
    // colour, which stays readable; the style's own greying does not.
    const QIcon disabled = tintedSymbolIcon(
        symbol, button.palette().color(QPalette::Disabled, QPalette::ButtonText),
        button.iconSize().width());
    for (const QSize& size : disabled.availableSizes())
        icon.addPixmap(disabled.pixmap(size), QIcon::Disabled);
    button.setIcon(icon);
    button.setProperty(symbolProperty, symbol);
    button.setProperty(tintProperty, color.name(QColor::HexArgb));
}

} // namespace orvane
