// The engine's update and roll-back through its update script (the fixture
// kit's fake in its place), the restart that follows, and the once-a-day
// schedule in virtual time.
#include "EngineFixture.h"
#include "Platform/Testing/QtPrinters.h"
#include "Resolver/SpawnedChild.h"

#include <QFile>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Cases of one test share a fixture object and its temporary folder, so each case asks this helper
// for an engine and record files of its own. The counts checked later, of launches and of script
// runs, are exact and hold only when they start from nothing.
class EngineUpdateTest : public EngineFixture {
protected:
    // A fresh engine, answering, whose update script runs as run says; the
    // records of an earlier case are gone.
    void startWithUpdateRun(const json::Value& run) {
        // launches() and records() report what these files hold, so a line left by the case before
        // would be counted as a restart or a second script run.
        QFile::remove(engineDir + "/launches.jsonl");
        QFile::remove(engineDir + "/updates.jsonl");
        scriptUpdates({run});
        makeEngine().start();
        // A reply shows that the process is up before the update begins, so the first launch is on
        // record. A failed ASSERT here leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(sendAndWait({{"op", "version"}}).result);
    }
};

// The whole environment the script may see. It is compared for equality, so a variable leaking in
// from the test process fails the test just as a missing one does.
json::Value updaterEnvironment(const QString& root, const QString& engineDir) {
    return {
        {"HOME", (root + "/home").toStdString()},
        {"PATH", "/usr/bin:/bin"},
        {"TMPDIR", (root + "/tmp").toStdString()},
        {"ORVANE_JS_RUNTIME", (engineDir + "/orvane-jsc").toStdString()},
    };
}

} // namespace

// Runs update() once per scripted script output and checks the same things each time: result, log
// line, kind of error, number of launches, and the exact command line and environment of the
// script.
TEST_F(EngineUpdateTest, UpdateResultsAreDecodedAndOnlyAnInstalledVersionRestarts) {
    struct Case {
        const char* name;
        json::Value run;
        // None when update() has to throw; then either errorText or decodeError says which error
        // is due.
        std::optional<Engine::UpdateResult> expected;
        QString logLine;   // empty: none expected
        QString errorText; // of a ResolverError; empty: none
        // Output that can't be decoded surfaces as json::DecodeError, not wrapped in a
        // ResolverError.
        bool decodeError = false;
        // Counts the launch made by startWithUpdateRun, so 1 means no restart and 2 means one.
        std::size_t launchesAfter = 1;
    };
    // A missing "rejected" decodes to none yet is logged as 0, while a missing "version" is a
    // decode error even with "updated" true. The failing script prints a perfectly good answer on
    // purpose: exit status 1 must win over it, with no restart.
    const std::vector<Case> cases = {
        {"installed",
         {{"stdout", R"({"updated": true, "version": "2099.01.01"})"}},
         Engine::UpdateResult{true, "2099.01.01", std::nullopt, std::nullopt},
         "engine update \u2192 2099.01.01 (updated=1 rejected=0)",
         "",
         false,
         2},
        {"rejected",
         {{"stdout",
           R"({"updated": false, "version": "2099.02.02", "rejected": true, "reason": "test extraction failed"})"}},
         Engine::UpdateResult{false, "2099.02.02", true, QString("test extraction failed")},
         "engine update \u2192 2099.02.02 (updated=0 rejected=1)",
         "",
         false,
         1},
        {"up to date",
         {{"stdout", R"({"updated": false, "version": "2024.01.01"})"}},
         Engine::UpdateResult{false, "2024.01.01", std::nullopt, std::nullopt},
         "engine update \u2192 2024.01.01 (updated=0 rejected=0)",
         "",
         false,
         1},
        {"no version", {{"stdout", R"({"updated": true})"}}, std::nullopt, "", "", true, 1},
        {"not JSON",
         {{"stdout", "Traceback (most recent call last)"}},
         std::nullopt,
         "",
         "",
         true,
         1},
        {"failing script",
         {{"stdout", R"({"updated": true, "version": "1"})"}, {"exit", 1}},
         std::nullopt,
         "",
         "Engine update failed",
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWithUpdateRun(c.run));
        // Only the increase counts, so the check doesn't depend on lines that were logged before
        // this case.
        const int logged = c.logLine.isEmpty() ? 0 : logCount(c.logLine);

        std::exception_ptr error;
        const auto result = await(engine->update("stable"), &error);
        EXPECT_EQ(result, c.expected) << describe(error);
        if (!c.logLine.isEmpty()) {
            EXPECT_EQ(logCount(c.logLine), logged + 1);
        }
        if (!c.errorText.isEmpty()) {
            const auto thrown = thrownAs<ResolverError>(error);
            ASSERT_TRUE(thrown);
            EXPECT_EQ(*thrown, ResolverError::failed(c.errorText));
        }
        // Compared with the flag rather than just expected, so the cases with another outcome also
        // prove that no decode error came up.
        EXPECT_EQ(thrownAs<json::DecodeError>(error).has_value(), c.decodeError);
        // The restart can still be under way when update() has given its result, so the count is
        // polled and not read once.
        ASSERT_TRUE(waitUntil([&] { return launches() == c.launchesAfter; }));
        // The next request goes to the process now current.
        const RequestOutcome next = sendAndWait({{"op", "after"}});
        ASSERT_TRUE(next.result) << next.errorText().toStdString();
        // The last launch record belongs to the newest process: the second one after a restart,
        // otherwise the first and only one.
        EXPECT_EQ(next.result->at("pid"), records("launches.jsonl").back()["pid"]);

        const auto runs = records("updates.jsonl");
        ASSERT_EQ(runs.size(), 1u);
        // The interpreter runs Python's isolated mode (-I), which ignores PYTHON variables and the
        // user's site directory, and writes no bytecode files (-B). The overlay folder and the
        // channel follow the script as its own arguments.
        const json::Value argv = {interpreter().toStdString(),
                                  "-I",
                                  "-B",
                                  (engineDir + "/update_engine.py").toStdString(),
                                  overlay().toStdString(),
                                  "stable"};
        EXPECT_EQ(runs[0]["argv"], argv);
        // Both sides become plain nlohmann::json, whose objects are sorted by key, so the order of
        // the variables doesn't matter.
        EXPECT_EQ(nlohmann::json(runs[0]["environ"]),
                  nlohmann::json(updaterEnvironment(root.path(), engineDir)));
    }
}

// Holds two requests open across an update that installs a version, sends a third, then releases
// the two. Comparing process ids shows which process answered each request, and the launch count
// shows when the restart came.
TEST_F(EngineUpdateTest, AnUpdateRestartsTheEngineOnlyAfterTheRequestsInFlight) {
    scriptUpdates({{{"stdout", R"({"updated": true, "version": "2099.01.01"})"}}});
    Engine& e = makeEngine();
    e.start();
    // The two stay in flight until released, however long the update takes.
    auto first = sendFake("first", {{"hold", true}});
    auto second = sendFake("second", {{"hold", true}});
    // Both requests must have reached the process before the update starts; otherwise it could
    // finish with nothing in flight and restart at once.
    ASSERT_TRUE(waitUntil([&] { return records("requests.jsonl").size() == 2; }));

    std::exception_ptr error;
    const auto result = await(e.update("stable"), &error);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->updated);
    EXPECT_FALSE(first->done);
    EXPECT_EQ(launches(), 1u) << "no restart while requests are in flight";

    // A request made meanwhile still goes to the running process.
    auto meanwhile = sendFake("meanwhile", {{"delay", 0.0}});
    ASSERT_TRUE(waitUntil([&] { return meanwhile->done; }));
    // Record 0 is the process started before the update.
    const auto oldPid = records("launches.jsonl")[0]["pid"];
    EXPECT_EQ(meanwhile->result->at("pid"), oldPid);
    EXPECT_EQ(launches(), 1u);

    // The release has to reach the old process too, since that is the one holding the two
    // requests. It is itself a request in flight until answered.
    auto release = sendFake("release", {{"release", true}});
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done && release->done; }));
    EXPECT_EQ(first->result->at("pid"), oldPid);
    EXPECT_EQ(second->result->at("pid"), oldPid);
    ASSERT_TRUE(waitUntil([&] { return launches() == 2u; }))
        << "the restart follows the last reply";

    const RequestOutcome next = sendAndWait({{"op", "next"}});
    ASSERT_TRUE(next.result);
    EXPECT_EQ(next.result->at("pid"), records("launches.jsonl")[1]["pid"]);
    // first, second, meanwhile and release came before, so this is request 5: the ids go on
    // counting over a restart and don't begin again with the new process.
    EXPECT_EQ(next.result->at("echo")["id"], 5);
    // The script's answer named 2099.01.01, so the version reported here is not taken from that
    // answer.
    EXPECT_EQ(e.version(), QString("2024.01.01"));
}

// Rollback is more lenient than update: output it can't use means false and not an error. Only the
// exit status makes it fail.
TEST_F(EngineUpdateTest, RollbackReportsWhatTheScriptSaysAndRestartsWhenItRolledBack) {
    struct Case {
        const char* name;
        json::Value run;
        // False is an ordinary answer, so failure needs a third state.
        std::optional<bool> expected; // none: fails
        QString logLine;
        std::size_t launchesAfter;
    };
    // The log line carries the script's output as printed, whatever it is. Only a JSON boolean
    // true counts as rolled back: the text "yes" gives false and no restart. With exit status 2
    // even a true is ignored and nothing is restarted.
    const std::vector<Case> cases = {
        {"rolled back",
         {{"stdout", R"({"rolledBack": true})"}},
         true,
         "engine rollback \u2192 {\"rolledBack\": true}",
         2},
        {"nothing to roll back",
         {{"stdout", R"({"rolledBack": false})"}},
         false,
         "engine rollback \u2192 {\"rolledBack\": false}",
         1},
        {"not JSON",
         {{"stdout", "no state file"}},
         false,
         "engine rollback \u2192 no state file",
         1},
        {"not a boolean",
         {{"stdout", R"({"rolledBack": "yes"})"}},
         false,
         "engine rollback \u2192 {\"rolledBack\": \"yes\"}",
         1},
        {"failing script",
         {{"stdout", R"({"rolledBack": true})"}, {"exit", 2}},
         std::nullopt,
         "",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWithUpdateRun(c.run));
        const int logged = c.logLine.isEmpty() ? 0 : logCount(c.logLine);

        std::exception_ptr error;
        const auto result = await(engine->rollback(), &error);
        EXPECT_EQ(result, c.expected) << describe(error);
        if (!c.expected) {
            const auto thrown = thrownAs<ResolverError>(error);
            ASSERT_TRUE(thrown);
            // The wording differs from the "Engine update failed" of update(), and the comparison
            // is exact.
            EXPECT_EQ(*thrown, ResolverError::failed("Engine updater failed"));
        } else {
            EXPECT_EQ(logCount(c.logLine), logged + 1);
        }
        ASSERT_TRUE(waitUntil([&] { return launches() == c.launchesAfter; }));
        const auto runs = records("updates.jsonl");
        ASSERT_EQ(runs.size(), 1u);
        // The word "rollback" stands where update() passes the channel.
        EXPECT_EQ(runs[0]["argv"].back(), "rollback");
        // Index 4 comes after the interpreter, -I, -B and the script's path.
        EXPECT_EQ(runs[0]["argv"][4], overlay().toStdString());
    }
}

// A process that can't be launched gives a SpawnError from both calls, distinct from the
// ResolverError of a script that ran and failed.
TEST_F(EngineUpdateTest, AnUpdaterThatCannotStartFailsWithTheLaunchError) {
    Engine& e = makeEngine();
    QFile::remove(engineDir + "/update_engine.py");
    ASSERT_NO_FATAL_FAILURE(breakInterpreter());
    std::exception_ptr error;
    EXPECT_FALSE(await(e.update("stable"), &error));
    EXPECT_TRUE(thrownAs<SpawnError>(error));
    EXPECT_FALSE(await(e.rollback(), &error));
    EXPECT_TRUE(thrownAs<SpawnError>(error));
}

namespace {

// The schedule in virtual time: each wake-up that runs the (real, fake)
// update script is waited for in real time before the clock moves on.
class ScheduleTest : public EngineFixture {
protected:
    void startSchedule() {
        makeEngine().scheduleUpdates();
        // Lets a schedule of an engine gone before end, and this one begin.
        QCoreApplication::processEvents();
        // The clock may move only once the schedule has begun its first sleep. Moving it earlier
        // would make that sleep count from a later time and shift each check the tests expect.
        ASSERT_TRUE(waitUntil([&] { return clock.sleeperCount() == 1; })) << "schedule started";
    }
    // Moves the clock and waits until the schedule sleeps again.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        // A step short of the wake-up leaves the sleeper in place. A step that reaches it has to
        // wait for the script, which takes real time, before the next sleep shows up.
        ASSERT_TRUE(waitUntil([&] { return clock.sleeperCount() == 1; }));
    }
    // Reads the stored value anew on each call, so a test sees whether a check has written it.
    std::optional<Date> lastCheck() const {
        return defaults->lookup<Date>(Engine::lastUpdateCheckKey).value;
    }
};

} // namespace

// Walks through a little over a day: the first check at 20 s, then hourly wake-ups that find the
// day not yet over, until the one 25 hours after the first check runs the second.
TEST_F(ScheduleTest, ChecksTwentySecondsAfterStartThenOnceADay) {
    // This single scripted run answers both checks of the test.
    scriptUpdates({{{"stdout", R"({"updated": false, "version": "2024.01.01"})"}}});
    startSchedule();
    advance(19s);
    EXPECT_EQ(updateRuns(), 0u);
    advance(1s);
    EXPECT_EQ(updateRuns(), 1u) << "first check 20 s after start";
    // The "this->" is needed: inside its own initializer the plain name would mean the variable
    // being declared.
    const auto records = this->records("updates.jsonl");
    EXPECT_EQ(records[0]["argv"].back(), "stable");
    ASSERT_TRUE(lastCheck());
    // Virtual time stands still while the script runs, so the stored time equals the clock
    // exactly.
    EXPECT_EQ(*lastCheck(), clock.now());
    // Kept as a copy because the next check overwrites the stored value.
    const Date checked = *lastCheck();

    // Single hours instead of one jump of 24, so that each wake-up is waited for before the clock
    // moves on.
    for (int hour = 1; hour <= 24; ++hour)
        advance(1h);
    EXPECT_EQ(updateRuns(), 1u) << "exactly a day later is not more than a day";
    advance(1h);
    EXPECT_EQ(updateRuns(), 2u);
    EXPECT_DOUBLE_EQ(lastCheck()->secondsSince(checked), 25 * 3600.0);
}

// The scripted runs are used in order: a failure, a rejection, then an ordinary answer that must
// stay unused.
TEST_F(ScheduleTest, AFailedCheckIsRetriedAnHourLaterAndARejectionCountsAsFinished) {
    scriptUpdates({{{"exit", 1}},
                   {{"stdout", R"({"updated": false, "version": "2099.01.01", "rejected": true})"}},
                   {{"stdout", R"({"updated": false, "version": "2024.01.01"})"}}});
    startSchedule();
    advance(20s);
    EXPECT_EQ(updateRuns(), 1u);
    EXPECT_FALSE(lastCheck()) << "a failed check leaves the key alone";
    advance(1h);
    EXPECT_EQ(updateRuns(), 2u) << "retried an hour later";
    ASSERT_TRUE(lastCheck());
    EXPECT_EQ(*lastCheck(), clock.now());
    // Had the rejection counted as a failure, this hour would bring the third run.
    advance(1h);
    EXPECT_EQ(updateRuns(), 2u);
}

TEST_F(ScheduleTest, AStoredRecentCheckWaitsItsDayAndAWrongTypeCountsAsNever) {
    scriptUpdates({{{"stdout", R"({"updated": false, "version": "2024.01.01"})"}}});
    // At the first wake-up the stored check is 23 h 20 s old and not yet due. An hour later it is
    // 24 h 20 s old, which is more than a day.
    defaults->set(Engine::lastUpdateCheckKey, clock.now().addingSeconds(-23 * 3600.0));
    startSchedule();
    advance(20s);
    EXPECT_EQ(updateRuns(), 0u);
    advance(1h);
    EXPECT_EQ(updateRuns(), 1u);

    // The old engine has to go first, as its schedule would otherwise remain a sleeper beside the
    // new one and the helpers wait for exactly one.
    engine.reset();
    defaults->set(Engine::lastUpdateCheckKey, QString("yesterday"));
    startSchedule();
    advance(20s);
    // The record file is kept in this test, so the second engine's run adds to the first one's.
    EXPECT_EQ(updateRuns(), 2u);
}

TEST_F(ScheduleTest, NoEngineNoSchedule) {
    QFile::remove(interpreter());
    makeEngine().scheduleUpdates();
    // Gives a schedule the chance to begin, without which the count of zero would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.sleeperCount(), 0u);
}
