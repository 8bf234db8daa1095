#include "Shell/Symbols.h"

#include "Shell/SymbolIconEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QStyle>
#include <optional>

namespace orvane {

QString themeIconName(const QString& symbol) {
    static const QHash<QString, QString> names{
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-show-symbolic")},
        {QStringLiteral("iphone"), QStringLiteral("phone-symbolic")},
        {QStringLiteral("ipad"), QStringLiteral("tablet-symbolic")},
        {QStringLiteral("ipad.and.iphone"), QStringLiteral("phone-symbolic")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("clock"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-show-right-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("open-menu"), QStringLiteral("open-menu-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("play.rectangle.on.rectangle"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark-new")},
        // The side panel's pages.
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("list.bullet.indent"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("person.fill"), QStringLiteral("avatar-default-symbolic")},
        // The player's controls.
        {QStringLiteral("backward.end.fill"), QStringLiteral("media-skip-backward-symbolic")},
        {QStringLiteral("gobackward.10"), QStringLiteral("media-seek-backward-symbolic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("goforward.10"), QStringLiteral("media-seek-forward-symbolic")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("media-skip-forward-symbolic")},
        {QStringLiteral("waveform"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted-symbolic")},
        {QStringLiteral("forward.frame"), QStringLiteral("media-playlist-consecutive-symbolic")},
        // Pause at the chapter's end: a pause, never the stop square.
        {QStringLiteral("pause.circle"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("headphones"), QStringLiteral("audio-headphones-symbolic")},
        {QStringLiteral("captions.bubble"), QStringLiteral("media-view-subtitles-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic")},
        {QStringLiteral("bookmark.fill"), QStringLiteral("user-bookmarks-symbolic")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"),
         QStringLiteral("view-fullscreen-symbolic")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"),
         QStringLiteral("view-restore-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("pin.fill"), QStringLiteral("view-pin-symbolic")},
        {QStringLiteral("hand.thumbsup"), QStringLiteral("emblem-favorite-symbolic")},
        // An "i" in a circle; the desktop's information icon may be a bulb.
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("plus.circle"), QStringLiteral("list-add-symbolic")},
        // The library's pages and their selection.
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear-symbolic")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("exclamationmark.arrow.circlepath"),
         QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("film.stack"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("shuffle"), QStringLiteral("media-playlist-shuffle-symbolic")},
        // The library sidebar's rows.
        {QStringLiteral("house"), QStringLiteral("go-home-symbolic")},
        {QStringLiteral("play.circle"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-default-symbolic")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-remote-symbolic")},
        // The search and channel pages.
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("person.crop.square"), QStringLiteral("avatar-default-symbolic")},
    };
    return names.value(symbol, symbol);
}

namespace {

// Other names a theme may give a symbol whose usual name it lacks, tried in
// order after themeIconName(), and the style's own icon for when no theme
// on the machine has any of them (or no theme is found at all), so the
// control never shows empty.
struct SymbolFallback {
    QStringList names;
    std::optional<QStyle::StandardPixmap> standard;
};

const SymbolFallback* fallbackOf(const QString& symbol) {
    static const QHash<QString, SymbolFallback> fallbacks{
        {QStringLiteral("trash"),
         {{QStringLiteral("user-trash"), QStringLiteral("edit-delete-symbolic"),
           QStringLiteral("edit-delete")},
          QStyle::SP_TrashIcon}},
        // The library's layout switch: older and non-GNOME themes name
        // these differently or not at all.
        {QStringLiteral("square.grid.2x2"),
         {{QStringLiteral("view-app-grid-symbolic"), QStringLiteral("view-grid"),
           QStringLiteral("view-list-icons")},
          QStyle::SP_FileDialogListView}},
        {QStringLiteral("list.bullet"),
         {{QStringLiteral("view-list-symbolic"), QStringLiteral("view-list"),
           QStringLiteral("view-list-details")},
          QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("pause.circle"),
         {{QStringLiteral("media-playback-pause")}, QStyle::SP_MediaPause}},
        {QStringLiteral("info.circle"),
         {{QStringLiteral("dialog-information-symbolic"), QStringLiteral("help-about")},
          QStyle::SP_MessageBoxInformation}},
    };
    const auto found = fallbacks.constFind(symbol);
    return found == fallbacks.constEnd() ? nullptr : &*found;
}

QIcon themeSymbol(const QString& symbol) {
    // Without a desktop platform theme Qt has no icon theme, or only
    // "hicolor", which has none of these; the icon theme the application
    // depends on takes its place. A desktop's own theme is kept.
    // The same holds for where themes are looked for: without a platform
    // theme (the offscreen platform) only the resources are searched.
    static const bool themeChosen = [] {
        const QString theme = QIcon::themeName();
        if (theme.isEmpty() || theme == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& data :
             QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString icons = data + QStringLiteral("/icons");
            if (!paths.contains(icons) && QFileInfo(icons).isDir())
                paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
        return true;
    }();
    (void)themeChosen;
    const QString name = themeIconName(symbol);
    const SymbolFallback* fallback = fallbackOf(symbol);
    if (!fallback || QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    for (const QString& other : fallback->names)
        if (QIcon::hasThemeIcon(other))
            return QIcon::fromTheme(other);
    if (fallback->standard && qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::style()->standardIcon(*fallback->standard);
    return QIcon::fromTheme(name);
}

} // namespace

namespace {

// A speech bubble with two lines of text in it, drawn here: the desktop's
// themes have only the bubble with a plus, which means a new message.
QIcon textBubble() {
    constexpr int side = 64;
    QPixmap shape(side, side);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(6, 8, 52, 36), 11, 11);
    QPainterPath tail;
    tail.moveTo(16, 40);
    tail.lineTo(13, 56);
    tail.lineTo(30, 43);
    painter.drawPath(bubble.united(tail));
    painter.drawLine(QPointF(18, 21), QPointF(46, 21));
    painter.drawLine(QPointF(18, 31), QPointF(38, 31));
    painter.end();
    return QIcon(shape);
}

} // namespace

QIcon symbolIcon(const QString& symbol) {
    if (symbol == QLatin1String("text.bubble"))
        return QIcon(new SymbolIconEngine(textBubble()));
    QIcon icon = themeSymbol(symbol);
    // Symbolic icons are shapes, drawn in the palette's text colour; a
    // coloured icon keeps its own colours.
    if (icon.name().endsWith(QLatin1String("-symbolic")))
        return QIcon(new SymbolIconEngine(std::move(icon)));
    return icon;
}

namespace {

constexpr const char* symbolSizeProperty = "symbolPixelSize";

// A label's symbol is drawn when the label is first shown (or painted
// unshown, as a grab does), and again on a palette or enabled change once
// it has been: a window starts with many labels on pages and banners it
// does not show, and drawing a symbol reads and renders its icon file.
// Until then the label holds a clear picture of the symbol's size, so that
// no layout changes when the symbol is drawn.
class LabelSymbol final : public QObject {
public:
    explicit LabelSymbol(QLabel& label) : QObject(&label), label_(label) {
        label.installEventFilter(this);
    }

    static LabelSymbol& of(QLabel& label) {
        for (QObject* child : label.children())
            if (auto* symbol = dynamic_cast<LabelSymbol*>(child))
                return *symbol;
        return *new LabelSymbol(label);
    }

    void changed() {
        if (label_.isVisible()) {
            draw();
            return;
        }
        drawn_ = false;
        const int pixelSize = label_.property(symbolSizeProperty).toInt();
        const qreal ratio = label_.devicePixelRatioF();
        QPixmap clear(QSize(pixelSize, pixelSize) * ratio);
        clear.setDevicePixelRatio(ratio);
        clear.fill(Qt::transparent);
        label_.setPixmap(clear);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Paint:
            if (!drawn_)
                draw();
            break;
        case QEvent::ApplicationPaletteChange:
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
            if (drawn_)
                changed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void draw() {
        drawn_ = true;
        const QString symbol = label_.property(symbolProperty).toString();
        const int pixelSize = label_.property(symbolSizeProperty).toInt();
        label_.setPixmap(symbolIcon(symbol).pixmap(
            QSize(pixelSize, pixelSize), label_.devicePixelRatioF(),
            label_.isEnabled() ? QIcon::Normal : QIcon::Disabled));
    }

    QLabel& label_;
    bool drawn_ = false;
};

} // namespace

void setSymbol(QAbstractButton& button, const QString& symbol) {
    button.setIcon(symbolIcon(symbol));
    button.setProperty(symbolProperty, symbol);
}

void setSymbol(QLabel& label, const QString& symbol, int pixelSize) {
    label.setProperty(symbolProperty, symbol);
    label.setProperty(symbolSizeProperty, pixelSize);
    LabelSymbol::of(label).changed();
}

} // namespace orvane
