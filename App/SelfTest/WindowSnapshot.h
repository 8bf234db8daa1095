// The self-test's window snapshot: the first visible top-level window drawn
// into a PNG file, and one line naming the file (or saying there was no
// window).
#pragma once

#include "Shell/StartModes.h"

#include <QString>

namespace orvane {

class CheckReporter;

namespace SelfTest {

// ORVANE_SNAPSHOT as given, else "orvane-snapshot.png" in the private
// temporary folder.
QString snapshotPath(const EnvironmentLookup& environment);
// Grabs the first visible top-level window into path and prints
// "SELFTEST snapshot: <path>", whether or not the file could be written; with
// no visible window (or an empty grab) prints "SELFTEST snapshot: no window"
// and writes nothing. A path in the private temporary folder is created new
// (never through a planted link); the caller's own path is written as given.
void snapshot(const CheckReporter& out, const EnvironmentLookup& environment);

} // namespace SelfTest
} // namespace orvane
