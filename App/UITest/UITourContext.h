// What one run of the screenshot tour reaches besides the player model: the
// command line and environment it reads its folder from, the clock its
// pauses sleep on, the user defaults it sets, where its lines go and how it
// ends the process.
#pragma once

#include "Shell/StartModes.h"

#include <QStringList>
#include <cstdio>
#include <functional>

namespace orvane {

class Clock;
class Defaults;

struct TourContext {
    QStringList arguments; // the launch copy, the executable's path first
    EnvironmentLookup environment = processEnvironment();
    Clock* clock = nullptr;       // the system clock when none
    Defaults* defaults = nullptr; // "libraryLayout" and "settingsTab"; untouched when none
    std::FILE* out = stdout;
    // How the finished tour ends the process; SelfTest::endProcess when empty.
    std::function<void(int status)> exit;

    Clock& pauseClock() const;
    // "SELFTEST " followed by text, a line feed, flushed at once.
    void print(const QString& text) const;
};

} // namespace orvane
