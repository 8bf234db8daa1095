// "--uitest" on the built application, as a child process in the test's
// throwaway HOME, in the world of UITestWorld: a link that does not open
// ends the run after its failed "open" check; on a seeded library every
// station reports, in its order, and passes, the run ends with "ALL PASS"
// and status 0, and the library on disk is as seeded.
#include "ChildProcess.h"
#include "Library/Library.h"
#include "ScopedEnvironment.h"
#include "SeededLibrary.h"
#include "UITestWorld.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>

namespace orvane {
namespace {

using fixtures::ChildProcess;
using namespace std::chrono_literals;

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

struct RunOutcome {
    std::vector<std::string> lines;
    int status = -1;

    std::string all() const {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
    bool has(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return startsWith(line, prefix); });
    }
    // The check lines of the run ("SELFTEST PASS ui: …", "SELFTEST FAIL ui: …").
    std::vector<std::string> checks() const {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (startsWith(line, "SELFTEST PASS ui: ") || startsWith(line, "SELFTEST FAIL ui: "))
                found.push_back(line);
        return found;
    }
};

// A check line's station name: the text after " ui: " up to the detail.
std::string stationOf(const std::string& check) {
    const std::size_t from = check.find(" ui: ") + 5;
    return check.substr(from, check.find(" \u2014 ", from) - from);
}

RunOutcome runUITest(const UITestWorld& world, const std::string& link) {
    ChildProcess app(world.command(link));
    RunOutcome run;
    while (const std::optional<std::string> line = app.readLine(200s))
        run.lines.push_back(*line);
    run.status = app.wait();
    return run;
}

TEST(UITestOnTheBundle, LinkThatDoesNotOpenEndsAfterTheOpenCheck) {
    const UITestWorld world;
    const RunOutcome run = runUITest(world, UITestWorld::watchLink("notInTheKit"));
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_TRUE(startsWith(run.lines.back(), "SELFTEST FAIL ui: open")) << run.all();
    EXPECT_FALSE(run.has("SELFTEST ALL PASS"));
    for (const std::string& line : run.lines)
        EXPECT_TRUE(startsWith(line, "SELFTEST ")) << line;
}

// Every station of the run in its order. On the seeded library each one's
// condition holds (the sheet makes its collection, the table is there,
// Continue Watching shows the second video, "UI test" exists), so none may
// be missing; the restore's check comes last.
const std::vector<std::string> everyStation = {
    "⌘2 shows the library",
    "⌘1 shows Now Playing",
    "⌘D opens Saved",
    "File ▸ Save… follows what's playing",
    "File ▸ Save… opens Saved",
    "the Save button opens Saved",
    "Saved ▸ Watch Later",
    "Saved ▸ Watch Later again removes it",
    "Saved ▸ Play Next",
    "Saved ▸ Remove from Up Next",
    "Saved ▸ Download for offline queues it",
    "…and unticking cancels it",
    "Saved ▸ On iPhone & iPad sends it",
    "…and unticking takes it off",
    "Saved ▸ Done closes it",
    "the Save button opens it",
    "side panel ▸ Up Next",
    "titlebar ▸ Library",
    "titlebar ▸ nothing moves between Now Playing and Library",
    "sidebar ▸ All Videos",
    "sidebar ▸ Offline",
    "sidebar ▸ iPhone & iPad",
    "Offline ▸ a rule's checkbox",
    "sidebar ▸ Home",
    "titlebar + opens Add Videos",
    "Add ▸ into the new collection and the end of Up Next",
    "Add ▸ playlist grouped in its own collection",
    "⌘N opens Add Videos",
    "Add Videos ▸ Cancel",
    "layout switch ▸ list",
    "table ▸ selecting rows",
    "selection bar ▸ Add to Up Next",
    "table ▸ right-click menu ▸ Play Next",
    "table ▸ double-click (Return) plays",
    "card ▸ right-click menu ▸ Add to End",
    "card ▸ ⌘-click selects, bar adds to Up Next",
    "mini player ▸ pause",
    "mini player ▸ back to Now Playing",
    "sidebar + ▸ new collection",
    "Home ▸ Up Next ▸ Clear",
    "Home ▸ Keep the next 3 downloaded",
    "drop ▸ Watch Later",
    "drop ▸ a collection",
    "drop ▸ Up Next",
    "drop ▸ a link on the window opens Add Videos",
    "left as found",
};

TEST(UITestOnTheBundle, EveryStationPassesOnASeededLibraryThatIsLeftAsSeeded) {
    // Places of its own: the seed needs an empty library, and the update
    // check is only due without an earlier run's last check.
    const fixtures::ScopedPlaces places;
    const UITestWorld world;
    const SeededLibrary seed = SeededLibrary::write(UITestWorld::fixtureID, UITestWorld::secondID,
                                                    UITestWorld::videoLength);

    const RunOutcome run = runUITest(world, UITestWorld::watchLink(UITestWorld::fixtureID));
    const std::string all = run.all();
    std::cout << all; // the run's report, for the log
    ASSERT_FALSE(run.lines.empty());
    for (const std::string& line : run.lines)
        EXPECT_TRUE(startsWith(line, "SELFTEST ")) << line;

    // A line for every station, in order, each passing.
    const std::vector<std::string> checks = run.checks();
    std::vector<std::string> stations;
    for (const std::string& check : checks) {
        EXPECT_TRUE(startsWith(check, "SELFTEST PASS ")) << check << "\n" << all;
        stations.push_back(stationOf(check));
    }
    EXPECT_EQ(stations, everyStation) << all;
    EXPECT_FALSE(run.has("SELFTEST uitest: can't find ")) << all;
    EXPECT_EQ(run.lines.back(), "SELFTEST ALL PASS") << all;
    EXPECT_EQ(run.status, 0) << all;

    // The run met the kit's world: the sponsor segment service and the
    // update feed were asked.
    EXPECT_GE(world.requestsTo(world.segmentPath()), 1u);
    EXPECT_GE(world.requestsTo(UITestWorld::feedPath()), 1u);

    // What the store reads from disk now is the seed.
    const std::unique_ptr<Library> after = SeededLibrary::reopen();
    EXPECT_TRUE(seed.differences(*after).isEmpty())
        << seed.differences(*after).join(", ").toStdString();
    EXPECT_EQ(after->watchLater().videos, QStringList{UITestWorld::fixtureID});
}

} // namespace
} // namespace orvane
