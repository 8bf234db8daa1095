/*
 * Drives one self-test from the link to the exit status. run() builds one RunContext over the
 * caller's model, engine and clock and takes it, or its check callback, through the groups one
 * after another, so each group meets the player and library as the previous one left them. Apart
 * from probe mode, only failed opening checks end the run early; later failures are counted by the
 * reporter and decide the status at the end. runner() wraps run() for the start mode and hands the
 * status to the given exit or to endProcess().
 */
#include "SelfTest/SelfTestRun.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Places/Places.h"
#include "Player/PlayerModel.h"
#include "SelfTest/AddVideosTest.h"
#include "SelfTest/ClosingChecks.h"
#include "SelfTest/DownloadChecks.h"
#include "SelfTest/EnvironmentNumber.h"
#include "SelfTest/LibraryChecks.h"
#include "SelfTest/LiveUpdateChecks.h"
#include "SelfTest/OfflineRuleTests.h"
#include "SelfTest/OtherSitesTest.h"
#include "SelfTest/PlaybackChecks.h"
#include "SelfTest/ProbeMode.h"
#include "SelfTest/RunConditions.h"
#include "SelfTest/SelfTestFixtures.h"
#include "SelfTest/SelfTestSync.h"
#include "SelfTest/SelfTestWait.h"
#include "SelfTest/WindowSnapshot.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

namespace orvane::SelfTest {

std::optional<QString> requestedURL(const QStringList& arguments) {
    return startRequests::selfTestURL(arguments);
}

std::optional<double> downloadSwitch(const EnvironmentLookup& environment) {
    return environmentNumber(environment, QStringLiteral("ORVANE_TEST_DOWNLOAD"));
}

bool liveSwitch(const EnvironmentLookup& environment) {
    return environment(QStringLiteral("ORVANE_TEST_LIVE")) == QStringLiteral("1");
}

std::optional<QString> updateSwitch(const EnvironmentLookup& environment) {
    return environment(QStringLiteral("ORVANE_TEST_UPDATE"));
}

// The services are taken by value, so the pointers and the lookup stay in the coroutine's frame
// across suspensions; the objects pointed at must outlive the run.
QCoro::Task<int> run(PlayerModel& model, QString url, SelfTestServices services) {
    CheckReporter reporter(services.out);
    Clock& clock = *services.clock;
    if (const std::optional<QString> listed =
            services.environment(QStringLiteral("ORVANE_PROBE"))) {
        // Probe mode returns before the model is touched, so player and library stay as they were.
        auto probing =
            probe(probePaths(*listed),
                  services.ffmpeg ? services.ffmpeg : services.downloads->ffmpeg(), services.out);
        co_await std::move(probing);
        co_return 0;
    }
    QString fixturesError;
    const SelfTestFixtures fixtures = SelfTestFixtures::load(services.environment, &fixturesError);
    // An unusable fixture file is only logged; the run goes on with the built-in links.
    if (!fixturesError.isEmpty())
        reporter.info(QStringLiteral("fixtures: ") + fixturesError);

    // The run starts from a video the library does not know: no stored
    // stream, download, position or bookmarks.
    model.setIsMuted(true);
    // A link without a recognisable id removes nothing and is still opened below.
    if (const std::optional<QString> id = PlayerModel::videoID(url))
        model.library().remove(*id);

    RunContext context(model, *services.engine, clock, reporter, reporter.callback());
    // Taken before the link is opened, so times measured from it include the opening.
    context.start = clock.now();
    // Every awaited task is named: g++ 12 can end the temporaries of a
    // co_await expression before the coroutine resumes.
    auto opening = model.open(url);
    co_await std::move(opening);
    if (!SelfTest::openingChecks(context)) {
        // Nothing later can run without the video; the failure is the run's.
        model.library().waitForWholeFile();
        co_return 1;
    }
    auto playback = SelfTest::playbackChecks(context);
    co_await std::move(playback);

    LibraryCheckInputs libraryInputs;
    libraryInputs.playlist = fixtures.playlist;
    auto library = SelfTest::libraryChecks(context, *services.downloads, libraryInputs);
    co_await std::move(library);

    const Check& check = context.check;
    offlineRules(model, *services.downloads, context.video, check);
    auto adding = addVideos(model, *services.engine, fixtures.playlist, check);
    co_await std::move(adding);
    OtherSitesServices others;
    others.engine = services.engine;
    others.downloads = services.downloads;
    others.clock = services.clock;
    others.ffmpeg = services.ffmpeg ? services.ffmpeg : services.downloads->ffmpeg();
    others.environment = services.environment;
    auto visiting = otherSites(model, fixtures, std::move(others), check);
    co_await std::move(visiting);

    // Each switch is read as its step comes up.
    if (const std::optional<double> limit = downloadSwitch(services.environment)) {
        auto downloading =
            SelfTest::downloadChecks(context, *services.downloads, *limit, DownloadCheckInputs{});
        co_await std::move(downloading);
    }
    if (SelfTest::syncSwitch(services.environment)) {
        SyncTestInputs syncInputs;
        // The phone's link leads to the download group's default queue video, whether or not that
        // group ran; syncTests() notes beforehand if the library already holds it.
        syncInputs.fixtureID = DownloadCheckInputs::defaultQueueVideo().id;
        syncInputs.environment = services.environment;
        auto syncing = SelfTest::syncTests(context, *services.downloads, std::move(syncInputs));
        co_await std::move(syncing);
    }
    if (liveSwitch(services.environment)) {
        auto live = SelfTest::liveCheck(context);
        co_await std::move(live);
    }
    if (const std::optional<QString> channel = updateSwitch(services.environment)) {
        auto updating = SelfTest::engineUpdateCheck(context, *channel);
        co_await std::move(updating);
    }

    auto pause = clock.sleep(std::chrono::seconds(2));
    co_await std::move(pause);
    snapshot(reporter, services.environment);
    attributionsCheck(check);
    bundleCheck(check, services.bundleRoot.isEmpty() ? Places::bundleRoot() : services.bundleRoot);
    // No check may follow this line: a later failure would still turn the status to 1 but be
    // missing from the summary.
    reporter.summary();

    // The position is saved before the last wait for the library's file, because the process ends
    // right behind that wait.
    model.persistPosition();
    // A pause cut short ends the run all the same.
    auto settling = clock.sleep(std::chrono::milliseconds(500));
    co_await std::move(settling);
    model.library().waitForWholeFile();
    // The count itself is not passed on: one failed check and twenty both give 1.
    co_return reporter.failures() == 0 ? 0 : 1;
}

void endProcess(int status) {
    // _exit() does not write out stdio buffers, so without these two calls the last lines could be
    // lost when output goes to a file or pipe.
    std::fflush(stdout);
    std::fflush(stderr);
    // Straight out: no quit handling and no static destructors while the
    // models' threads still run; children end on their closed pipes.
    ::_exit(status);
}

StartModeRunners::Runner runner(SelfTestServices services) {
    return [services](PlayerModel& model, QString url) -> QCoro::Task<> {
        // A capture lives in the lambda object, which may be gone when the coroutine resumes; this
        // copy lives in the coroutine's own frame and is still valid after the co_await.
        const SelfTestServices own = services;
        auto running = run(model, std::move(url), own);
        const int status = co_await std::move(running);
        // A given exit may return, and the coroutine then simply finishes; endProcess() does not
        // return.
        if (own.exit)
            own.exit(status);
        else
            endProcess(status);
    };
}

} // namespace orvane::SelfTest
