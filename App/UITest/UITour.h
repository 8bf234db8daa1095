// The screenshot tour started by "--uitour <link>" with ORVANE_TOUR_DIR set:
// it walks the main window through a fixed series of states (Add Videos,
// search, loading, hover tips, captions, bookmarks, the seek preview, full
// screen, the save popover, the library pages, the player's panels, the
// shortcuts and the settings), first light and then, from the library pages
// on, dark, then in a narrow window; writes a PNG of each into the folder
// and ends the process with status 0. It checks nothing.
#pragma once

#include "Shell/StartModes.h"
#include "UITest/UITourContext.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace orvane {

class PlayerModel;

namespace UITour {

// ORVANE_TOUR_DIR when one of the arguments is "--uitour", else none; an
// empty value counts (the current folder). Read afresh at every call.
std::optional<QString> requestedDir(const QStringList& arguments, const EnvironmentLookup& env);
std::optional<QString> requestedDir(const TourContext& context);

// Mutes the player and prints "SELFTEST tour start"; without a tour folder
// it returns there. Else it takes every shot and ends the process with
// status 0 through context.exit, whatever happened on the way.
QCoro::Task<> run(PlayerModel& model, QString url, TourContext context);

// The start-mode runner of the tour.
StartModeRunners::Runner runner(TourContext context);

} // namespace UITour
} // namespace orvane
