// Opens a context menu, reads its item titles and chooses one by title the
// way a user does: the menu closes first, then the item triggers. Every
// probed menu closes right after it shows, picked or not.
#pragma once

#include <QCoroTask>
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

} // namespace orvane::UITest
