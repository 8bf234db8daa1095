// The built application as a screen reader meets it: started as a user
// starts it, on the kit's video and a seeded library, on a bus daemon of the
// test's own with Qt's accessibility bridge always on, on the X display the
// test runs under (xvfb-run). accessibility_suite.py reads its tree through
// the accessibility bus the session bus starts (at-spi2-core), as Orca
// does, and presses keys on the display; its verdict is this test's.
#include "ChildProcess.h"
#include "ScopedEnvironment.h"
#include "SeededLibrary.h"
#include "UITestWorld.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace orvane {
namespace {

using fixtures::ChildProcess;
using namespace std::chrono_literals;

// A session bus of the test's own; the accessibility bus is started on it
// when the application asks for it.
struct PrivateBus {
    PrivateBus()
        : daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                  "--print-address=1"}) {
        address = daemon.readLine(20s).value_or("");
    }
    ChildProcess daemon;
    std::string address;
};

TEST(AccessibilityOverTheBus, EveryScreenIsNamedReachableByTabAndOperableThroughItsActions) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fixtures::ScopedPlaces places;
    const UITestWorld world;
    SeededLibrary::write(UITestWorld::fixtureID, UITestWorld::secondID, UITestWorld::videoLength);
    const PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "no bus daemon";
    const std::string onBus = "DBUS_SESSION_BUS_ADDRESS=" + bus.address;

    ChildProcess app(world.openCommand(UITestWorld::watchLink(UITestWorld::fixtureID),
                                       {onBus, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                        "QT_ACCESSIBILITY=1"}));
    ChildProcess suite({"/usr/bin/env", onBus, "ORVANE_APP_PID=" + std::to_string(app.pid()),
                        "ORVANE_VIDEO_LENGTH=" + std::to_string(UITestWorld::videoLength),
                        "/usr/bin/python3", "-u", ORVANE_ACCESSIBILITY_SUITE});
    // Passed on as it comes, so a check that hangs shows where.
    while (const std::optional<std::string> line = suite.readLine(400s))
        std::cout << line->c_str() << std::endl;
    const int status = suite.wait();
    EXPECT_EQ(status, 0) << "the accessibility checks failed; their report is above";
    EXPECT_FALSE(app.hasExited()) << "the application ended during the checks";
}

} // namespace
} // namespace orvane
