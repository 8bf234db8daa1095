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
        // The library's pages and their selection.
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear-symbolic")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("film.stack"), QStringLiteral("video-x-generic-symbolic")},
    };
    return names.value(symbol, symbol);
}

QIcon symbolIcon(const QString& symbol) {
    // Without a desktop platform theme Qt has no icon theme, or only
    // "hicolor", which has none of these; the icon theme the application
    // depends on takes its place. A desktop's own theme is kept.
    static const bool themeChosen = [] {
        const QString theme = QIcon::themeName();
        if (theme.isEmpty() || theme == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)themeChosen;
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
