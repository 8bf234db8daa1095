/*
 * Finds windows by handing a predicate to firstTopLevel, which returns the first match in
 * topLevels() order, so that order decides between several candidates. The lists are read anew on
 * each call and nothing is cached: a result holds for the moment of the call, and the caller does
 * not own it.
 */
#include "UITest/TourWindows.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace orvane::TourWindows {

namespace {

bool isMainName(const QWidget& window) {
    return window.objectName().startsWith(QLatin1String("main"));
}

// Windows the user works in, not the pop-ups, tool tips and menus that are
// top-level widgets too.
bool isOrdinary(const QWidget& window) {
    // windowType() leaves out the hint flags, so the bare type can be compared exactly.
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
        // A widget without a window handle is not found and ranks behind the real ones: with three
        // windows the ranks are 0 to 2, and 3 for it.
        const qsizetype at = windows.indexOf(widget->windowHandle());
        return at < 0 ? windows.size() : at;
    };
    // A stable sort keeps widgets of equal rank in the order the widget list gave them.
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&rank](const QWidget* a, const QWidget* b) { return rank(a) < rank(b); });
    return widgets;
}

bool isShown(const QWidget& window) {
    return window.isVisible() && !window.isMinimized();
}

QWidget* main() {
    return firstTopLevel(isMainName);
}

QWidget* shownMain() {
    return firstTopLevel([](const QWidget& w) { return isMainName(w) && isShown(w); });
}

QWidget* sheet(const QWidget* main) {
    if (!main)
        return nullptr;
    return firstTopLevel([main](const QWidget& w) {
        const auto* dialog = qobject_cast<const QDialog*>(&w);
        // Comparing the parent's window() also finds a dialog whose parent is a widget nested
        // inside main.
        return dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal &&
               dialog->parentWidget() && dialog->parentWidget()->window() == main;
    });
}

QWidget* sheetOr(QWidget* main) {
    QWidget* attached = sheet(main);
    return attached ? attached : main;
}

QWidget* popover() {
    return firstTopLevel([](const QWidget& w) {
        return w.isVisible() &&
               QLatin1String(w.metaObject()->className()).contains(QLatin1String("Popover"));
    });
}

QWidget* settings() {
    if (QWidget* named = firstTopLevel([](const QWidget& w) {
            return w.isVisible() &&
                   w.objectName().contains(QLatin1String("settings"), Qt::CaseInsensitive);
        }))
        return named;
    // The looser fallback runs only when no name matched; a width of 899 qualifies, 900 does not.
    return firstTopLevel([](const QWidget& w) {
        return w.isVisible() && isOrdinary(w) && !isMainName(w) && w.width() < 900;
    });
}

} // namespace orvane::TourWindows
