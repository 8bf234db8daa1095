// The self-test run started by "--selftest <link>": it mutes the player,
// forgets the link's video, opens it and runs the check groups in their
// order (playback, library, offline rules, adding videos, other sites, and
// the switched ones: downloads, sync, live, engine update), snapshots the
// window, prints the summary line and ends the process with status 1 when a
// check failed, else 0. With ORVANE_PROBE set it only decode-checks the
// files that variable lists.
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
    // The bundle whose signature the run checks; the running one when empty.
    QString bundleRoot;
    // How the process ends; by default at once (endProcess).
    std::function<void(int status)> exit;
};

namespace SelfTest {

// The link of "--selftest <link>" in the argument copy; none without one.
std::optional<QString> requestedURL(const QStringList& arguments);

// The switches of the optional groups, each read when its step comes up:
// the download group runs with a finite number of seconds, the live check
// only with exactly "1", the engine update with any value (an empty one
// too) as its channel.
std::optional<double> downloadSwitch(const EnvironmentLookup& environment);
bool liveSwitch(const EnvironmentLookup& environment);
std::optional<QString> updateSwitch(const EnvironmentLookup& environment);

// The whole run; gives the process's exit status: 0 when every check passed
// (and always in probe mode), else 1. A link that does not resolve ends the
// run after its failed check, without a summary.
QCoro::Task<int> run(PlayerModel& model, QString url, SelfTestServices services);
// Flushes standard output and error and ends the process with status, at
// once.
[[noreturn]] void endProcess(int status);
// The start-mode runner: run() and then the process's end.
StartModeRunners::Runner runner(SelfTestServices services);

} // namespace SelfTest
} // namespace orvane
