// The library written by a real process that is killed (SIGKILL) at random
// moments of its journal appends, folds and releases: every start after a
// kill finds every entry and the last position of each, as of the last
// step the process finished or the one it was in.
#include "ChildProcess.h"
#include "ChurnSteps.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

churn::Model modelOf(const Library& library) {
    churn::Model model;
    for (const auto& [id, entry] : library.entries().asKeyValueRange())
        model.emplace(id, entry.position);
    return model;
}

TEST(LibraryKillTest, EveryEntryAndItsLastPositionSurviveAKillAtAnyMoment) {
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/Orvane");
    std::mt19937 random(std::random_device{}());
    VirtualClock clock;
    int next = 1; // the first step of the next run
    int folds = 0;
    for (int round = 0; round < 14; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " from step " + std::to_string(next));
        fixtures::ChildProcess churn(
            {LIBRARY_CHURN_PATH, folder.toStdString(), std::to_string(next)});
        ASSERT_EQ(churn.readLine(30s), "ready");
        // The kill comes after a random number of this run's steps and a
        // random part of the next one, so that it lands anywhere in an
        // append, a fold or a release however fast the machine runs the
        // child, and the rounds together always make enough changes.
        const int killAfter = next - 1 + std::uniform_int_distribution(40, 80)(random);
        int last = next - 1;
        while (last < killAfter) {
            const auto line = churn.readLine(30s);
            ASSERT_TRUE(line) << "the churn stopped after step " << last;
            if (line->starts_with("done "))
                last = std::stoi(line->substr(5));
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution(0, 4000)(random)));
        ASSERT_EQ(::kill(churn.pid(), SIGKILL), 0);
        while (const auto line = churn.readLine(10s))
            if (line->starts_with("done "))
                last = std::stoi(line->substr(5));
        EXPECT_EQ(churn.wait(), 128 + SIGKILL);
        folds += last / 211 - (next - 1) / 211;

        // What was written is that of the last step reported, or of the one
        // after it, which the kill may have caught on its way to the disk.
        const Library library(folder, clock);
        EXPECT_TRUE(library.loadedIntact());
        const churn::Model found = modelOf(library);
        const churn::Model reported = churn::after(last);
        const churn::Model inFlight = churn::after(last + 1);
        if (found == inFlight && found != reported) {
            next = last + 2;
        } else {
            ASSERT_EQ(found.size(), reported.size()) << "after step " << last;
            for (const auto& [id, position] : reported) {
                const auto it = found.find(id);
                ASSERT_NE(it, found.end()) << id.toStdString() << " is lost";
                EXPECT_EQ(it->second, position) << id.toStdString();
            }
            next = last + 1;
        }
        // Nothing is left half-written beside the files.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name == "library.json" || name == "library.journal" ||
                        name == "collections.json")
                << name.toStdString();
    }
    EXPECT_GT(next, 500) << "the runs made too few changes to mean anything";
    RecordProperty("steps", next - 1);
    RecordProperty("releases", folds);
}

} // namespace
} // namespace orvane
