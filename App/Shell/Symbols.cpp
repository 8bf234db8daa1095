#include "Shell/Symbols.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>

namespace orvane {

QString themeIconName(const QString& symbol) {
    static const QHash<QString, QString> names{
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-show-symbolic")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-show-right-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("play.rectangle.on.rectangle"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark-new")},
    };
    return names.value(symbol, symbol);
}

QIcon symbolIcon(const QString& symbol) {
    return QIcon::fromTheme(themeIconName(symbol));
}

void setSymbol(QAbstractButton& button, const QString& symbol) {
    button.setIcon(symbolIcon(symbol));
    button.setProperty(symbolProperty, symbol);
}

void setSymbol(QLabel& label, const QString& symbol, int pixelSize) {
    label.setPixmap(symbolIcon(symbol).pixmap(pixelSize, pixelSize));
    label.setProperty(symbolProperty, symbol);
}

} // namespace orvane
