/*
 * Finds widgets for a scripted run of the interface by searching the live widget tree afresh,
 * caching nothing, so a returned pointer may dangle once the event loop has run. Most searches go
 * by object name, class name or window kind; isTicked and sidebarRow start from an identifier in
 * the shared AnchorRegistry and turn down anchors that are no longer live. show alone changes
 * state: it switches the mode by key press and, failing that, through the model.
 */
#include "UITest/ViewLookup.h"

#include "UITest/AnchorRegistry.h"
#include "UITest/Diagnostics.h"
#include "UITest/SyntheticInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <algorithm>

namespace orvane::UITest {

// Takes Qt's unsorted list and ignores visibility, so it can return a hidden or minimised window;
// shownMainWindow is the ordered, on-screen counterpart.
QWidget* mainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName().startsWith(QStringLiteral("main")))
            return top;
    return nullptr;
}

QWidget* sheet(QWidget* main) {
    if (!main)
        return nullptr;
    // The search covers all descendants, so isWindow keeps out a dialog embedded as a plain child.
    for (QDialog* dialog : main->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isWindow() &&
            dialog->windowModality() == Qt::WindowModal)
            return dialog;
    return nullptr;
}

QWidget* popover() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && className(top).contains(QStringLiteral("Popover")))
            return top;
    return nullptr;
}

QWidget* sheetOr(QWidget* main) {
    QWidget* attached = sheet(main);
    return attached ? attached : main;
}

QString shownPageName(QWidget* main) {
    if (!main)
        return {};
    auto* const router = main->findChild<QWidget*>(QStringLiteral("libraryPage"));
    if (!router || !router->isVisible())
        return {};
    // The page that was left stays a hidden child until it is deleted.
    for (QWidget* page : router->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (page->isVisible())
            return page->objectName();
    return {};
}

std::optional<bool> isTicked(const QString& id) {
    const Anchor anchor = AnchorRegistry::shared().resolve(id);
    auto* const button = qobject_cast<QAbstractButton*>(anchor.widget.data());
    if (!anchor.isLive() || !button || !button->isCheckable())
        return std::nullopt;
    return button->isChecked();
}

namespace {

bool isMainName(const QWidget& window) {
    return window.objectName().startsWith(QLatin1String("main"));
}

// Windows the user works in, not the pop-ups, tool tips and menus that are
// top-level widgets too.
bool isOrdinary(const QWidget& window) {
    // windowType() strips the hint flags, so plain equality also works for a window with extra
    // flags such as stay-on-top.
    const Qt::WindowType type = window.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

template <class Predicate> QWidget* firstTopLevel(Predicate predicate) {
    for (QWidget* widget : topLevels())
        if (widget->isWindow() && predicate(*widget))
            return widget;
    return nullptr;
}

} // namespace

QList<QWidget*> topLevels() {
    QList<QWidget*> widgets = QApplication::topLevelWidgets();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const auto rank = [&windows](const QWidget* widget) {
        // A widget with no window handle is not found and ranks one past the last: with three
        // windows the ranks are 0 to 2, and it gets 3.
        const qsizetype at = windows.indexOf(widget->windowHandle());
        return at < 0 ? windows.size() : at;
    };
    // Stability keeps widgets that share that last rank in the order Qt listed them.
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&rank](const QWidget* a, const QWidget* b) { return rank(a) < rank(b); });
    return widgets;
}

bool isShown(const QWidget& window) {
    return window.isVisible() && !window.isMinimized();
}

QWidget* shownMainWindow() {
    return firstTopLevel([](const QWidget& w) { return isMainName(w) && isShown(w); });
}

QWidget* settingsWindow() {
    // Two full passes, so a window named for settings wins even over a narrow one made earlier.
    if (QWidget* named = firstTopLevel([](const QWidget& w) {
            return w.isVisible() &&
                   w.objectName().contains(QLatin1String("settings"), Qt::CaseInsensitive);
        }))
        return named;
    return firstTopLevel([](const QWidget& w) {
        return w.isVisible() && isOrdinary(w) && !isMainName(w) && w.width() < 900;
    });
}

QString plainTitle(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An ampersand gives way to the character after it, taken literally: "R&&D &List" gives
        // "R&D List". A lone one at the end falls to the next branch and is dropped.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text[i] == QLatin1Char('&'))
            continue;
        plain += text[i];
    }
    return plain;
}

QCoro::Task<> show(AppMode mode, PlayerModel& model) {
    const bool player = mode == AppMode::player;
    auto pressing = key(player ? Qt::Key_1 : Qt::Key_2,
                        player ? QStringLiteral("1") : QStringLiteral("2"), Qt::ControlModifier);
    co_await std::move(pressing);
    if (model.mode() != mode) {
        QWidget* const keyWindow = QApplication::activeWindow();
        say(QStringLiteral("uitest: ⌘") + (player ? QLatin1Char('1') : QLatin1Char('2')) +
            QStringLiteral(" didn't switch; key window ") + className(keyWindow) +
            QStringLiteral(", sheet ") +
            (sheet(mainWindow()) ? QStringLiteral("true") : QStringLiteral("false")));
        model.setMode(mode);
    }
    auto pause = settle(600);
    co_await std::move(pause);
}

std::optional<QModelIndex> sidebarRow(const QAbstractItemView* view, const QString& id) {
    if (!view)
        return std::nullopt;
    const Anchor anchor = AnchorRegistry::shared().resolve(id);
    if (!anchor.isLive())
        return std::nullopt;
    // A row anchor already carries its index, which counts only if it belongs to this very view.
    if (anchor.isRow())
        return anchor.view == view ? std::optional<QModelIndex>(anchor.index) : std::nullopt;
    // A tagged widget laid over the view: the row under its top-left corner.
    const QPoint corner = anchor.widget->mapTo(view->viewport(), QPoint(0, 0));
    // indexAt expects viewport coordinates, hence the mapping, and gives an invalid index where no
    // row lies under the corner.
    const QModelIndex index = view->indexAt(corner);
    return index.isValid() ? std::optional<QModelIndex>(index) : std::nullopt;
}

} // namespace orvane::UITest
