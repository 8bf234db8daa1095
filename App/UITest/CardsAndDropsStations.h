// The UI test's last stations: the fixture video opened again, the cards
// of Continue Watching (the right-click menu, a Ctrl-click and the
// selection bar), the mini player, the sidebar's "+" with its name prompt,
// the Home page's Up Next controls, and drops on the sidebar rows and on
// the window.
#pragma once

#include "UITest/RunState.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace orvane {

class Library;

namespace UITest {

QCoro::Task<> cardsAndDropsStations(RunState& run);

// The first video of Continue Watching, other than fixture, whose card is
// registered and shown within a window; none when there is no such card.
std::optional<QString> cardEntry(const Library& library, const QString& fixture);
// Where the sidebar's "+" asks for a name: the main window's sheet, else
// the first visible window other than main that holds an editable line
// edit; null when there is none.
QWidget* promptWindow(QWidget* main);
// The "list" query value of a playlist link; empty when it has none.
QString playlistID(const QString& link);

} // namespace UITest
} // namespace orvane
