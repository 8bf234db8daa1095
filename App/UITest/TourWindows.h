// The windows the screenshot tour aims at, found among the application's
// top-level widgets in their list order: the main window (objectName
// beginning "main"), the sheet attached to it (a visible window-modal
// dialog), the save popover (a class name holding "Popover") and the
// settings window.
#pragma once

#include <QList>

class QWidget;

namespace orvane::TourWindows {

// The application's top-level widgets in the order their windows were
// made (the widget list itself has no stable order); widgets without a
// window yet come last.
QList<QWidget*> topLevels();
// On screen: visible and not minimised.
bool isShown(const QWidget& window);
// The first main window, shown or not; none when there is none.
QWidget* main();
// The first main window that is shown.
QWidget* shownMain();
// The visible window-modal dialog whose parent is main; none without one.
QWidget* sheet(const QWidget* main);
// The sheet attached to main when there is one, else main itself (which may
// be none).
QWidget* sheetOr(QWidget* main);
// The first visible window whose class name contains "Popover".
QWidget* popover();
// The first visible window whose objectName contains "settings" in any
// letter case; else the first visible ordinary window that is not a main
// window and is narrower than 900; none when that fails too.
QWidget* settings();

} // namespace orvane::TourWindows
