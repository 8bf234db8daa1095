#include "SelfTest/SelfTestRun.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "SelfTest/AddVideosTest.h"
#include "SelfTest/OfflineRuleTests.h"
#include "SelfTest/OtherSitesTest.h"
#include "SelfTest/RunConditions.h"
#include "SelfTest/SelfTestFixtures.h"
#include "SelfTest/SelfTestWait.h"
#include "SelfTest/WindowSnapshot.h"

#include <QCoreApplication>

namespace orvane::SelfTest {

std::optional<QString> requestedURL(const QStringList& arguments) {
    return startRequests::selfTestURL(arguments);
}

QCoro::Task<int> run(PlayerModel& model, QString url, SelfTestServices services) {
    CheckReporter reporter(services.out);
    const Check check = reporter.callback();
    Clock& clock = *services.clock;
    QString fixturesError;
    const SelfTestFixtures fixtures = SelfTestFixtures::load(services.environment, &fixturesError);
    if (!fixturesError.isEmpty())
        reporter.info(QStringLiteral("fixtures: ") + fixturesError);

    const Date opened = clock.now();
    // Every awaited task is named: g++ 12 can end the temporaries of a
    // co_await expression before the coroutine resumes.
    auto opening = model.open(url);
    co_await std::move(opening);
    auto waiting = wait(clock, 20, RunConditions::playbackStarts(model));
    const bool started = co_await std::move(waiting);
    const double position = model.currentTime();
    check(QStringLiteral("playback starts"), started,
          QStringLiteral("%1s to play · at %2s")
              .arg(QString::number(clock.now().secondsSince(opened), 'f', 1),
                   QString::number(position, 'f', 1)));

    VideoMeta meta;
    if (model.entryID())
        if (const std::optional<LibraryEntry> entry = model.library().entry(*model.entryID()))
            meta = entry->meta;
    if (!meta.id.isEmpty()) {
        model.library().request(meta.id);
        model.library().fulfilled(meta.id);
        offlineRules(model, *services.downloads, meta, check);
    } else {
        check(QStringLiteral("offline rules"), false, QStringLiteral("no test video"));
    }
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

    auto pause = clock.sleep(std::chrono::seconds(2));
    co_await std::move(pause);
    snapshot(reporter, services.environment);
    reporter.summary();

    model.persistPosition();
    auto settling = clock.sleep(std::chrono::milliseconds(500));
    co_await std::move(settling);
    model.library().waitForWrites();
    co_return reporter.failures();
}

StartModeRunners::Runner runner(SelfTestServices services) {
    return [services](PlayerModel& model, QString url) -> QCoro::Task<> {
        const SelfTestServices own = services;
        auto running = run(model, std::move(url), own);
        const int failures = co_await std::move(running);
        const int status = failures == 0 ? 0 : 1;
        if (own.exit)
            own.exit(status);
        else
            QCoreApplication::exit(status);
    };
}

} // namespace orvane::SelfTest
