// The UI test started by "--uitest <link>": it mutes the player, holds
// downloads back, snapshots the library, opens the link, drives the main
// window station by station through synthetic input on controls found by
// test identifier, puts the library back as found and ends the process
// with status 0 when every check passed, else 1.
#pragma once

#include "Shell/StartModes.h"

#include <QCoroTask>
#include <QString>
#include <cstdio>
#include <functional>

namespace orvane {

class Defaults;
class Downloads;
class PlayerModel;

struct UITestServices {
    Downloads* downloads = nullptr;
    Defaults* defaults = nullptr; // the standard user defaults when none
    // Where the fixture playlist is looked up (the self-test's fixtures).
    EnvironmentLookup environment = processEnvironment();
    std::FILE* out = stdout;
    // Seconds the run waits for the main window to show.
    double windowWait = 10;
    // How the process ends; by default at once, as the self-test does.
    std::function<void(int status)> exit;
};

namespace UITest {

// The whole run; gives the exit status. No main window: the line "uitest:
// no window" and 1. A link that does not open: a failed "open" check and 1,
// with nothing restored.
QCoro::Task<int> run(PlayerModel& model, QString url, UITestServices services);
// The start-mode runner: run() and then the process's end.
StartModeRunners::Runner runner(UITestServices services);

} // namespace UITest
} // namespace orvane
