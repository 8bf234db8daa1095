// Opens a context menu, reads its item titles and chooses one by title the
// way a user does: the menu closes first, then the item triggers. Every
// probed menu closes right after it shows, picked or not.
#pragma once

#include <QCoroTask>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orvane::UITest {

// Runs open (typically a right click), waits 1 s and gives the titles of the
// last menu that showed meanwhile (separators as empty titles, mnemonics
// removed), empty when none did. With pick, the first item of that title
// is triggered after the menu hides; its submenus are not searched.
QCoro::Task<QStringList> contextMenu(std::function<QCoro::Task<>()> open,
                                     std::optional<QString> pick = std::nullopt);

// The window's menus as the user reaches them, through the title bar's menu
// button ("primaryMenu"): the submenu titled title (mnemonics removed),
// brought up to date as before it shows; null when there is none.
QMenu* windowMenu(QWidget* window, const QString& title);

} // namespace orvane::UITest
