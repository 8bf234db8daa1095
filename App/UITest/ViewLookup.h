// Ways into the window that test identifiers alone do not give: the main
// window, views of a kind under a root, the Now Playing / Library switch as
// a user makes it, and the model index of a tagged sidebar row.
#pragma once

#include "Player/PlayerModel.h"

#include <QAbstractItemView>
#include <QCoroTask>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace orvane::UITest {

// The first top-level widget whose objectName begins with "main"; null when
// there is none.
QWidget* mainWindow();

// Every widget of type T (subclasses included) under root, root included,
// in pre-order: root first when it matches, then each child's subtree in
// the order of its children.
template <typename T> std::vector<T*> views(QWidget* root) {
    std::vector<T*> found;
    if (!root)
        return found;
    if (auto* match = qobject_cast<T*>(root))
        found.push_back(match);
    for (QObject* child : root->children())
        if (child->isWidgetType())
            for (T* inner : views<T>(static_cast<QWidget*>(child)))
                found.push_back(inner);
    return found;
}

// The window's "main" sheet: a visible window-modal dialog of the main
// window; null when none is up.
QWidget* sheet(QWidget* main);
// A visible top-level whose class name holds "Popover"; null when none.
QWidget* popover();
// The sheet of main when one is up, else main itself (which may be null).
QWidget* sheetOr(QWidget* main);

// The objectName of the page the library's router shows in main (the
// visible page under "libraryPage"); empty when it shows none.
QString shownPageName(QWidget* main);
// Whether the checkable button registered under id is live and ticked;
// none when no such button is registered.
std::optional<bool> isTicked(const QString& id);

// The application's top-level widgets in the order their windows were made
// (the widget list itself has no stable order); widgets without a window
// yet come last.
QList<QWidget*> topLevels();
// On screen: visible and not minimised.
bool isShown(const QWidget& window);
// The first main window, in topLevels() order, that is shown; null when
// none is.
QWidget* shownMainWindow();
// The settings window: the first visible window whose objectName contains
// "settings" in any letter case; else the first visible ordinary window
// that is not a main window and is narrower than 900; null when that fails
// too.
QWidget* settingsWindow();

// A title as a user reads it: without "&" mnemonics ("&&" is one "&").
QString plainTitle(const QString& text);

// Presses Ctrl+1 (player) or Ctrl+2 (library) and, when the mode did not
// follow, says so and sets it directly; then 600 ms.
QCoro::Task<> show(AppMode mode, PlayerModel& model);

// The row of view that holds the anchor of id: its model index, none when
// there is no view or no such row anchor is live.
std::optional<QModelIndex> sidebarRow(const QAbstractItemView* view, const QString& id);

} // namespace orvane::UITest
