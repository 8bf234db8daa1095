// The UI test's first stations: the mode shortcuts, the File menu's Save
// command, the title bar's mode switch and the sidebar rows.
#pragma once

#include "Player/WindowState.h"
#include "UITest/RunState.h"

#include <QAction>
#include <QCoroTask>
#include <QMenu>

namespace orvane::UITest {

QCoro::Task<> nowPlayingStations(RunState& run);

// Selects the sidebar row of id through the sidebar list's selection (as a
// user's click does) and waits 500 ms; nothing when the row is not there.
QCoro::Task<> selectSidebarRow(RunState& run, QString id);

// The check name of a station that shows a library page: the model's page
// is page and the router shows the view of that objectName.
void checkPage(RunState& run, const QString& name, const LibraryPage& page, const QString& view);

// The submenu of the main menu's item titled title, brought up to date as
// before it shows; null when there is none.
QMenu* refreshedMenu(QWidget* window, const QString& title);
// The File menu's item with the Ctrl+D shortcut; null when there is none.
QAction* saveItem(QWidget* window);
// A menu item's title as shown, without its shortcut column.
QString itemTitle(const QAction* action);
// A page as its case name, with the collection (its id in upper case) or
// the channel (its key in double quotes) in parentheses.
QString pageDescription(const LibraryPage& page);

} // namespace orvane::UITest
