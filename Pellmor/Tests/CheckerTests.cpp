/*
 * Tests the update checker against a local HTTP server, so feed requests, decoding and stored
 * settings run for real while time and installs are controlled. Each test serves a manifest,
 * passes a chosen time to check() or checkIfDue(), waits for the task with run(), and reads the
 * resulting state or the number of requests. Installs are replaced by small coroutines that report
 * stages or wait to be stopped. Two plain tests at the end cover the stored window keys around a
 * relaunch and the reasons an install in place is ruled out.
 */
#include "FixtureServer.h"
#include "Pellmor/InstallEligibility.h"
#include "Pellmor/UpdateChecker.h"
#include "Pellmor/UpdateDownload.h"
#include "Pellmor/WindowsAcrossUpdate.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Testing/QtPrinters.h"
#include "UpdateTestSupport.h"

#include <QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;
using orvane::fixtures::FixtureServer;
using State = UpdateChecker::State;

namespace {

constexpr double day = 86400;

class CheckerTest : public ::testing::Test {
public:
    // Leaves every test with a bundle of version 1.2 and a feed offering 2.0, so a plain check
    // finds an update unless the test serves something else. The server has to exist before
    // serve() is called.
    void SetUp() override {
        // The feed is plain http on this machine: the test override allows it.
        ::setenv("ORVANE_UPDATE_FEED", "http://127.0.0.1/feed.json", 1);
        server_ = std::make_unique<FixtureServer>();
        defaults_ = std::make_unique<Defaults>(dir_.filePath("defaults.json"));
        bundle_ = dir_.filePath("Orvane");
        makeBundle(bundle_, "1.2");
        serve(R"({"version": "2.0", "url": "https://example.org/Orvane.dmg"})");
    }

    // Replaces the feed instead of adding to it, so a test can change what the same checker sees
    // between two checks.
    void serve(const std::string& body, int status = 200) {
        server_->clearRoutes();
        server_->addRoute({.path = "/feed.json", .body = body, .status = status});
    }

    // Builds a checker on the real fetch code, with version, system and installer open to choice.
    // Checkers made in one test share defaults_, so what one stores, such as the last check, is
    // there for the next.
    std::unique_ptr<UpdateChecker>
    checker(const QString& version = "1.2",
            std::optional<SystemVersion> system = SystemVersion{12, 0, 0},
            UpdateChecker::Install install = UpdateChecker::defaultInstall) {
        UpdaterConfiguration configuration{"Orvane",
                                           testIdentifier,
                                           testTeam,
                                           QUrl(QString::fromStdString(server_->url("/feed.json"))),
                                           day,
                                           SwapStrategy::builtIn(),
                                           requiredExecutables(),
                                           defaults_.get(),
                                           "Pellmor.automaticChecks",
                                           "Pellmor.lastCheck"};
        return std::make_unique<UpdateChecker>(configuration, version, system,
                                               UpdateChecker::defaultFetch, std::move(install),
                                               bundle_);
    }

    // The environment belongs to the whole process, so the override would otherwise reach later
    // tests.
    void TearDown() override { ::unsetenv("ORVANE_UPDATE_FEED"); }

    // Counts requests that reached the server, which tells a check that was skipped from one that
    // ran and changed nothing.
    std::size_t fetches() const { return server_->requestsTo("/feed.json").size(); }

    // Members are destroyed in reverse order, so the directory declared first outlives the server
    // and the settings stored inside it.
    QTemporaryDir dir_;
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<Defaults> defaults_;
    QString bundle_;
    // A fixed moment that the tests count from; the real clock plays no part in what is due.
    const Date start_ = Date::fromUnixSeconds(1'700'000'000);
};

} // namespace

TEST_F(CheckerTest, ResolvesManifestsAgainstTheBuildAndTheSystem) {
    // The less obvious rules: 1.2.0 equals 1.2, because a missing part counts as zero; system
    // 12.0.1 meets a minimum of 12; a minimum that is not a version is ignored; an unknown system
    // is offered nothing once a readable minimum is named; and a build numbered 0 is offered any
    // higher version. An unreadable version on either side is a failure, not "up to date".
    const struct {
        const char* name;
        std::string feed;
        QString running;
        std::optional<SystemVersion> system;
        State::Kind kind;
        // Stays empty in cases that do not fail, and is compared all the same, so an unexpected
        // message is caught too.
        QString failure = {};
    } cases[] = {
        {"newer", R"({"version": "2.0", "url": "https://e.org/"})", "1.2", SystemVersion{12},
         State::Kind::available},
        {"same with a zero", R"({"version": "1.2.0", "url": "https://e.org/"})", "1.2",
         SystemVersion{12}, State::Kind::upToDate},
        {"older", R"({"version": "1.1", "url": "https://e.org/"})", "1.2", SystemVersion{12},
         State::Kind::upToDate},
        {"system too old",
         R"({"version": "2.0", "url": "https://e.org/", "minimumSystemVersion": "99.0"})", "1.2",
         SystemVersion{12}, State::Kind::upToDate},
        {"system new enough",
         R"({"version": "2.0", "url": "https://e.org/", "minimumSystemVersion": "12"})", "1.2",
         SystemVersion{12, 0, 1}, State::Kind::available},
        {"minimum a word",
         R"({"version": "2.0", "url": "https://e.org/", "minimumSystemVersion": "bookworm"})",
         "1.2", SystemVersion{12}, State::Kind::available},
        {"unknown system, a minimum named",
         R"({"version": "2.0", "url": "https://e.org/", "minimumSystemVersion": "1"})", "1.2",
         std::nullopt, State::Kind::upToDate},
        {"unknown system, no minimum", R"({"version": "2.0", "url": "https://e.org/"})", "1.2",
         std::nullopt, State::Kind::available},
        {"build without a version", R"({"version": "0.1", "url": "https://e.org/"})", "0",
         SystemVersion{12}, State::Kind::available},
        {"unreadable offered version", R"({"version": "2.0-beta", "url": "https://e.org/"})", "1.2",
         SystemVersion{12}, State::Kind::failed, "Unreadable version in the update manifest."},
        {"unreadable build version", R"({"version": "2.0", "url": "https://e.org/"})", "dev",
         SystemVersion{12}, State::Kind::failed, "Unreadable version in this build."},
    };
    for (const auto& c : cases) {
        serve(c.feed);
        // Cleared for each case because the settings are shared. The last expectation then proves
        // that this very check stored its time, also where the version turned out to be
        // unreadable.
        defaults_->remove("Pellmor.lastCheck");
        auto subject = checker(c.running, c.system);
        run(subject->check(start_));
        EXPECT_EQ(subject->state().kind, c.kind) << c.name;
        EXPECT_EQ(subject->state().failure, c.failure) << c.name;
        EXPECT_EQ(subject->lastCheck(), start_)
            << c.name << ": a decoded manifest counts as a check";
    }
}

TEST_F(CheckerTest, FailedFetchesAndBodiesLeaveTheLastCheckAlone) {
    auto subject = checker();
    serve("gone", 404);
    run(subject->check(start_));
    EXPECT_EQ(subject->state(), State::failed("The update server returned status 404."));
    EXPECT_FALSE(subject->lastCheck());
    // Three ways for a body to be unusable: not JSON at all, a missing url, and an archiveSize
    // given as a string rather than a number.
    for (const std::string& body :
         {std::string("not json"), std::string(R"({"version": "2.0"})"),
          std::string(R"({"version": "2.0", "url": "https://e.org/", "archiveSize": "1"})")}) {
        serve(body);
        run(subject->check(start_));
        EXPECT_EQ(subject->state().kind, State::Kind::failed) << body;
        EXPECT_FALSE(subject->state().failure.isEmpty());
        EXPECT_FALSE(subject->lastCheck()) << body;
    }
    // The next due check tries again.
    serve(R"({"version": "2.0", "url": "https://e.org/"})");
    // The time is the same as for the failed checks. This one still fetches, because none of them
    // stored a last check that would make it wait.
    run(subject->checkIfDue(start_));
    EXPECT_EQ(subject->state().kind, State::Kind::available);
}

TEST_F(CheckerTest, TheFeedIsHttpsOnlyAndATestFeedFollowsNoRedirect) {
    // A feed that sends the check elsewhere is not followed: in the release
    // only https is fetched, redirects included, and the loopback test feed
    // follows no redirect at all.
    server_->addRoute(
        {.path = "/moved.json", .body = R"({"version": "9.0", "url": "https://e.org/"})"});
    // The feed now answers with a redirect to a manifest offering 9.0. Had it been followed, the
    // state would be available; instead the 302 itself is reported as the failure.
    server_->addFault({.path = "/feed.json", .redirect = server_->url("/moved.json")});
    auto subject = checker();
    run(subject->check(start_));
    EXPECT_EQ(subject->state(), State::failed("The update server returned status 302."));
    EXPECT_TRUE(server_->requestsTo("/moved.json").empty());

    // Https is accepted with redirects, and plain http only for the loopback address and without
    // them. Http to another host is refused, and so is ftp even on loopback.
    const struct {
        const char* url;
        bool httpsOnly;
        bool followsRedirects;
        bool refused;
    } addresses[] = {
        {"https://updates.example.org/orvane/latest/feed.json", true, true, false},
        {"http://127.0.0.1:8000/feed.json", false, false, false},
        {"http://updates.example.org/feed.json", false, false, true},
        {"ftp://127.0.0.1/feed.json", false, false, true},
    };
    for (const auto& a : addresses) {
        // Both branches check refused, so a row fails if an address to be refused gets through and
        // also if a permitted one throws.
        try {
            const HttpRequest request = UpdateDownload::requestFor(QUrl(a.url));
            EXPECT_FALSE(a.refused) << a.url;
            EXPECT_EQ(request.httpsOnly, a.httpsOnly) << a.url;
            EXPECT_EQ(request.followRedirects, a.followsRedirects) << a.url;
        } catch (const HttpError& error) {
            EXPECT_TRUE(a.refused) << a.url;
            EXPECT_EQ(error.kind(), HttpError::Kind::refusedScheme) << a.url;
        }
    }
    ::unsetenv("ORVANE_UPDATE_FEED");
    EXPECT_THROW(UpdateDownload::requestFor(QUrl("http://127.0.0.1:8000/feed.json")), HttpError)
        << "without the test override loopback http is refused too";
}

// Time is passed in as an argument, so a day goes by without waiting.
TEST_F(CheckerTest, ChecksWhenDueInVirtualTime) {
    auto subject = checker();
    // The steps build on each other, since each fetch stores its own time as the last check. At
    // 86399 the last check is 0 and less than a day old; at 86400 it is due and becomes the new
    // last check, so 86410 is too early. 82800 lies before the last check and is due again.
    const struct {
        double at; // seconds after the start
        bool fetches;
    } steps[] = {
        {0, true},        // nothing stored: due
        {day - 1, false}, // within the interval
        {day, true},      // a full interval later
        {day + 10, false},
        {day - 3600, true}, // the clock went back past the last check: counts as due
    };
    // A running total over the steps: 1, 1, 2, 2, 3.
    std::size_t expected = 0;
    for (const auto& step : steps) {
        run(subject->checkIfDue(start_.addingSeconds(step.at)));
        expected += step.fetches ? 1 : 0;
        EXPECT_EQ(fetches(), expected) << step.at;
    }
    // A last check stored far ahead (a clock once set years ahead) does not
    // stop checks.
    subject->setLastCheck(start_.addingSeconds(10 * 365 * day));
    run(subject->checkIfDue(start_));
    EXPECT_EQ(fetches(), expected + 1);

    // Clearing is stored as 0.0 rather than by removing the key, and 0 reads back as no last
    // check.
    subject->setLastCheck(std::nullopt);
    EXPECT_EQ(defaults_->lookup<double>("Pellmor.lastCheck").value, 0.0);
    EXPECT_FALSE(subject->lastCheck());
}

TEST_F(CheckerTest, TheAutomaticSwitchStopsOnlyDueChecks) {
    auto subject = checker();
    // Nothing is stored yet, so this shows that automatic checks are on by default.
    EXPECT_TRUE(subject->automaticallyChecks());
    QSignalSpy changed(subject.get(), &UpdateChecker::automaticallyChecksChanged);
    subject->setAutomaticallyChecks(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(defaults_->lookup<bool>("Pellmor.automaticChecks").value, false);
    // No last check is stored, so this one would be due; the switch alone holds it back. The
    // explicit check() below fetches regardless of it.
    run(subject->checkIfDue(start_));
    EXPECT_EQ(fetches(), 0u);
    run(subject->check(start_));
    EXPECT_EQ(fetches(), 1u);
}

TEST_F(CheckerTest, DismissalLastsForItsVersion) {
    auto subject = checker();
    run(subject->check(start_));
    // An ASSERT, because the rest of the test means nothing without a pending update.
    ASSERT_TRUE(subject->pendingUpdate());
    subject->dismissCurrent();
    EXPECT_EQ(subject->dismissedVersion(), QString("2.0"));
    EXPECT_FALSE(subject->pendingUpdate());
    // Dismissing hides the release from pendingUpdate() only. It is still known as available, so
    // other code can go on offering it.
    EXPECT_EQ(subject->availableVersion(), QString("2.0"));
    run(subject->check(start_));
    EXPECT_FALSE(subject->pendingUpdate()) << "the same release stays dismissed";
    // 2.1 differs from the dismissed 2.0, so the new release is pending without the dismissal
    // having been undone.
    serve(R"({"version": "2.1", "url": "https://e.org/"})");
    run(subject->check(start_));
    EXPECT_EQ(subject->pendingUpdate()->version, "2.1");
}

TEST_F(CheckerTest, InstallsOneAtATimeAndReportsFailuresButNotCancellations) {
    std::optional<std::stop_token> seenStop;
    int installs = 0;
    std::optional<InstallFailure> outcome;
    // Stands in for the real installer. It reads outcome by reference when it runs, so the test
    // can choose the next result between two installs on the same checker.
    auto install = [&](UpdateManifest, UpdaterConfiguration, QString, QString, StageReport report,
                       std::stop_token stop) -> QCoro::Task<std::optional<InstallFailure>> {
        ++installs;
        seenStop = stop;
        report(InstallStage::verifying());
        co_return outcome;
    };
    auto subject = checker("1.2", SystemVersion{12}, install);
    // No check has run, so there is no release to install. The call returns without a failure, and
    // the counter shows that the installer was not started.
    EXPECT_EQ(run(subject->installAvailableUpdate()), std::nullopt) << "nothing available";
    EXPECT_EQ(installs, 0);
    run(subject->check(start_));

    outcome = InstallFailure::hashMismatch();
    // Set up just before the install, so it counts this install's changes only.
    QSignalSpy stages(subject.get(), &UpdateChecker::installStageChanged);
    EXPECT_EQ(run(subject->installAvailableUpdate()), InstallFailure::hashMismatch());
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(stages.count(), 3); // downloading, verifying, cleared
    EXPECT_FALSE(subject->isInstalling());
    EXPECT_EQ(subject->installFailure(),
              QString("The download didn't match its published checksum, so it wasn't installed."));
    // A failed install leaves the release on offer, so it can be tried again, as the next call
    // does.
    EXPECT_EQ(subject->state().kind, State::Kind::available);

    // The caller still learns of a cancellation through the return value, but the checker does not
    // show it as a failure. The message from the first attempt is gone as well.
    outcome = InstallFailure::cancelled();
    EXPECT_EQ(run(subject->installAvailableUpdate()), InstallFailure::cancelled());
    EXPECT_FALSE(subject->installFailure());
}

TEST_F(CheckerTest, AnInstallRunningBlocksChecksAndASecondInstallAndCanBeCancelled) {
    bool released = false;
    auto install = [&](UpdateManifest, UpdaterConfiguration, QString, QString, StageReport,
                       std::stop_token stop) -> QCoro::Task<std::optional<InstallFailure>> {
        // Waits in steps of 5 ms. Each co_await hands control back to the event loop, so the test
        // can go on and ask for a stop while this install is unfinished.
        while (!stop.stop_requested() && !released) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5);
            co_await timer;
        }
        co_return stop.stop_requested() ? std::optional(InstallFailure::cancelled()) : std::nullopt;
    };
    auto subject = checker("1.2", SystemVersion{12}, install);
    run(subject->check(start_));
    // Not passed to run() yet: a QCoro task starts when it is called and runs to its first
    // suspension, so the install is already under way on the next line.
    auto first = subject->installAvailableUpdate();
    EXPECT_TRUE(subject->isInstalling());
    // Returns at once with no failure; the first install is left alone and does not have to
    // finish.
    EXPECT_EQ(run(subject->installAvailableUpdate()), std::nullopt);
    const std::size_t before = fetches();
    run(subject->check(start_));
    // Ten days later a check would be due, so only the running install can be holding it back.
    run(subject->checkIfDue(start_.addingSeconds(10 * day)));
    EXPECT_EQ(fetches(), before);
    // Asks the installer to stop through its stop token. The first task ends only when the event
    // loop runs again, which is what run() on the next line provides.
    subject->cancelInstall();
    EXPECT_EQ(run(std::move(first)), InstallFailure::cancelled());
    EXPECT_FALSE(subject->isInstalling());
}

TEST(WindowsAcrossUpdate, KeysAcrossKeepCancelAndRelaunch) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("defaults.json"));
    using namespace WindowsAcrossUpdate;
    // Shows which of the three keys exist, in this order: the quit setting, the marker that keep()
    // changed it, and the saved documents.
    const auto keys = [&] {
        return std::tuple(defaults.contains(quitKeepsWindowsKey), defaults.contains(keptWindowsKey),
                          defaults.contains(documentsKey));
    };
    // Left over from an earlier run: keep() has to drop the old list as well as set its two keys.
    defaults.set(documentsKey, QStringList{"stale"});
    keep(defaults);
    EXPECT_EQ(keys(), std::tuple(true, true, false));
    cancel(defaults);
    EXPECT_EQ(keys(), std::tuple(false, false, false));

    keep(defaults);
    finishRelaunch(defaults);
    EXPECT_EQ(keys(), std::tuple(false, false, false));

    // The user's own choice stays as it was.
    defaults.set(quitKeepsWindowsKey, true);
    // With the setting already on, keep() leaves out its marker. finishRelaunch() and cancel()
    // remove the setting only where the marker exists, so the user's own value outlives both.
    keep(defaults);
    EXPECT_EQ(keys(), std::tuple(true, false, false));
    finishRelaunch(defaults);
    cancel(defaults);
    EXPECT_EQ(defaults.get<bool>(quitKeepsWindowsKey, false), true);

    // A checker finishes a relaunch as it is made.
    defaults.remove(quitKeepsWindowsKey);
    keep(defaults);
    // The feed address is empty and no executables are named, because nothing is fetched or
    // installed here; constructing the checker is enough to clear the keys.
    UpdateChecker checker({"Orvane",
                           testIdentifier,
                           testTeam,
                           QUrl(),
                           day,
                           SwapStrategy::builtIn(),
                           {},
                           &defaults,
                           "a",
                           "b"},
                          "1", std::nullopt);
    EXPECT_EQ(keys(), std::tuple(false, false, false));
}

TEST(InstallEligibility, ReasonsInOrder) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("Apps/Orvane");
    makeBundle(bundle, "1");
    const QString home = qEnvironmentVariable("HOME");
    // The last argument says whether the build is sandboxed. An empty result means that the bundle
    // can be replaced where it is.
    EXPECT_FALSE(InstallEligibility::ineligibilityReason("Orvane", bundle, false));
    // The same bundle, now sandboxed, is ruled out. The message names the folder that holds the
    // bundle, here Apps, not the full path.
    EXPECT_EQ(InstallEligibility::ineligibilityReason("Orvane", bundle, true),
              QString("This build of Orvane is sandboxed, so it cannot replace itself in Apps."));
    const QString inHome = home + "/Apps/Orvane";
    makeBundle(inHome, "1");
    EXPECT_FALSE(InstallEligibility::ineligibilityReason("Orvane", inHome, true))
        << "a sandboxed copy in its home";
    // macOS can run a downloaded app from a temporary path with this folder name in it. Replacing
    // that copy would not update the one the user has, so the message asks for a move first.
    const QString translocated = dir.filePath("AppTranslocation/X/Orvane");
    makeBundle(translocated, "1");
    EXPECT_EQ(InstallEligibility::ineligibilityReason("Orvane", translocated, false),
              QString("Move Orvane to your Applications folder to update it in place."));
    // Root may write whatever the permission bits say, so the case below can only be shown as
    // another user.
    if (::geteuid() != 0) {
        // Takes write permission from the folder around the bundle, not from the bundle: swapping
        // it for a new one changes entries in that folder.
        QFile::setPermissions(dir.filePath("Apps"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(InstallEligibility::ineligibilityReason("Orvane", bundle, false),
                  QString("Orvane can't write to Apps, so it can't replace itself."));
    }
}
