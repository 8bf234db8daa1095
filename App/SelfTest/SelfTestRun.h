// The self-test run started by "--selftest <link>": it opens the link, waits
// for playback, runs the check groups in their order (offline rules, adding
// videos, other sites), snapshots the window, prints the summary line and
// ends the process with status 1 when a check failed, else 0.
#pragma once

#include "SelfTest/CheckReporter.h"
#include "Shell/StartModes.h"

#include <QCoroTask>
#include <QString>
#include <cstdio>
#include <functional>
#include <memory>

namespace trelix {
class FFmpeg;
}

namespace orvane {

class Clock;
class Downloads;
class Engine;
class PlayerModel;

struct SelfTestServices {
    Downloads* downloads = nullptr;
    Engine* engine = nullptr;
    Clock* clock = nullptr;
    std::shared_ptr<trelix::FFmpeg> ffmpeg; // the download manager's when none
    EnvironmentLookup environment = processEnvironment();
    std::FILE* out = stdout;
    // How the process ends; QCoreApplication::exit by default.
    std::function<void(int status)> exit;
};

namespace SelfTest {

// The link of "--selftest <link>" in the argument copy; none without one.
std::optional<QString> requestedURL(const QStringList& arguments);

// The whole run; gives the failure count after the summary line.
QCoro::Task<int> run(PlayerModel& model, QString url, SelfTestServices services);
// The start-mode runner: run() and then the process's end.
StartModeRunners::Runner runner(SelfTestServices services);

} // namespace SelfTest
} // namespace orvane
