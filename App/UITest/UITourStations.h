// The tour's stations from the captions shot to its end: bookmarks, the
// seek preview, full screen, the save popover, the library pages, the
// player's panels, the shortcuts and the settings (these last four once
// light and once dark), the narrow window, the last line and the exit.
#pragma once

#include <QCoroTask>

namespace orvane {

struct UITourRun;

namespace UITour {

// Returns only when the run's exit returns (tests); the process ends there.
QCoro::Task<> laterStations(UITourRun& run);

} // namespace UITour
} // namespace orvane
