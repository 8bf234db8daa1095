#include "Player/KeyMonitor.h"
#include "Shell/StartModes.h"
#include "Shell/UpdateGate.h"
#include "ShellFixture.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>
#include <map>

using namespace orvane;
using orvane::testing::ShellFixture;
using orvane::testing::waitUntil;

namespace {

QStringList withExecutable(QStringList arguments) {
    arguments.prepend(QStringLiteral("/bundle/bin/orvane"));
    return arguments;
}

EnvironmentLookup environment(std::map<QString, QString> values) {
    return [values](const QString& name) -> std::optional<QString> {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

const QString aLink = QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa");
const QString otherLink = QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb");

} // namespace

TEST(LinkArgument, Table) {
    const struct {
        QStringList arguments;
        std::optional<QString> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{aLink}, aLink},
        {{QStringLiteral("-NSDocumentRevisionsDebugMode"), QStringLiteral("YES"), aLink}, aLink},
        {{QStringLiteral("--anything"), aLink}, aLink},
        {{QStringLiteral("--selftest"), aLink}, aLink},
        {{QStringLiteral("--selftest")}, std::nullopt},
        {{QStringLiteral("-a"), QStringLiteral("value")}, std::nullopt},
        {{QStringLiteral("-a"), QStringLiteral("-b"), aLink}, std::nullopt},
        {{QStringLiteral("-a"), QStringLiteral("--b"), aLink}, aLink},
        {{aLink, otherLink}, aLink},
        // Not trimmed, not classified.
        {{QStringLiteral(" not a aLink ")}, QStringLiteral(" not a aLink ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startRequests::linkArgument(withExecutable(c.arguments)), c.expected)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(StartModeOrder, FirstApplicableModeWins) {
    const auto tour =
        environment({{QStringLiteral("ORVANE_TOUR_DIR"), QStringLiteral("/tmp/tour")}});
    const auto none = environment({});
    const struct {
        QStringList arguments;
        EnvironmentLookup env;
        std::optional<StartRequest> expected;
    } cases[] = {
        {{}, none, std::nullopt},
        {{aLink}, none, StartRequest{StartMode::link, aLink}},
        {{QStringLiteral("--uitest"), aLink, QStringLiteral("--selftest"), otherLink},
         none,
         StartRequest{StartMode::uiTest, aLink}},
        // The tour tours the last argument, here its own flag.
        {{QStringLiteral("--selftest"), aLink, QStringLiteral("--uitour")},
         tour,
         StartRequest{StartMode::uiTour, QStringLiteral("--uitour")}},
        {{QStringLiteral("--uitour"), aLink}, none, StartRequest{StartMode::link, aLink}},
        {{QStringLiteral("--selftest"), aLink}, none, StartRequest{StartMode::selfTest, aLink}},
        // A mode flag that is last leads to the aLink rule.
        {{QStringLiteral("--uitest")}, none, std::nullopt},
        {{aLink, QStringLiteral("--selftest")}, none, StartRequest{StartMode::link, aLink}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startRequests::first(withExecutable(c.arguments), c.env), c.expected)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

// Only the test modes may run an engine from outside the bundle: a link
// start, or one with a mode flag that does not apply, is no test run.
TEST(StartModeOrder, TestModesAreTheThreeTestRuns) {
    const auto tour =
        environment({{QStringLiteral("ORVANE_TOUR_DIR"), QStringLiteral("/tmp/tour")}});
    const auto none = environment({});
    const struct {
        QStringList arguments;
        EnvironmentLookup env;
        bool testMode;
    } cases[] = {
        {{}, none, false},
        {{aLink}, none, false},
        {{QStringLiteral("--selftest")}, none, false},
        {{QStringLiteral("--uitour"), aLink}, none, false},
        {{QStringLiteral("--selftest"), aLink}, none, true},
        {{QStringLiteral("--uitest"), aLink}, none, true},
        {{QStringLiteral("--uitour"), aLink}, tour, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startRequests::isTestMode(withExecutable(c.arguments), c.env), c.testMode)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(UpdateGate, ReleaseBundleWithoutSelfTestOrTour) {
    const auto tour =
        environment({{QStringLiteral("ORVANE_TOUR_DIR"), QStringLiteral("/tmp/tour")}});
    const auto none = environment({});
    const QString release = QStringLiteral("app.orvane.app");
    const struct {
        QString identifier;
        QStringList arguments;
        EnvironmentLookup env;
        bool expected;
    } cases[] = {
        {release, {}, none, true},
        {release, {aLink}, none, true},
        {QStringLiteral("app.orvane.dev"), {}, none, false},
        {QString(), {}, none, false},
        {release, {QStringLiteral("--selftest"), aLink}, none, false},
        {release, {QStringLiteral("--selftest")}, none, true}, // no aLink: no self-test
        {release, {QStringLiteral("--uitour")}, tour, false},
        {release, {QStringLiteral("--uitour")}, none, true},
        {release, {QStringLiteral("--uitest"), aLink}, none, true}, // the UI test keeps updates
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateGate::enabledFor(c.identifier, withExecutable(c.arguments), c.env),
                  c.expected)
            << c.identifier.toStdString() << " "
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

class StartUpSequence : public ShellFixture {};

// The runners record what they were started with; the first applicable
// mode alone runs, once, and only when the window first comes on screen.
TEST_F(StartUpSequence, RunsTheFirstModeOnceWhateverWindowsComeAndGo) {
    OrvaneApp& orvane =
        makeApp({QStringLiteral("--uitest"), aLink, QStringLiteral("--selftest"), otherLink});
    std::vector<std::pair<StartMode, QString>> started;
    for (StartMode mode : {StartMode::uiTour, StartMode::uiTest, StartMode::selfTest})
        orvane.startModes().add(mode,
                                [&started, mode](PlayerModel&, QString argument) -> QCoro::Task<> {
                                    started.emplace_back(mode, argument);
                                    co_return;
                                });
    int dueChecks = 0;
    orvane.updates().checkIfDue = [&] {
        ++dueChecks;
    };
    EXPECT_TRUE(started.empty()) << "nothing starts before the window is on screen";

    orvane.showMainWindow();
    settle();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], std::make_pair(StartMode::uiTest, aLink));
    EXPECT_EQ(dueChecks, 0) << "a test bundle never checks for updates";

    orvane.mainWindow()->hide();
    orvane.showMainWindow();
    settle();
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(orvane.startUpRuns(), 1);
    EXPECT_EQ(model->findChildren<KeyMonitor*>().size(), 1);
}

// What the user does not see waits for the window: the engine is launched
// once the window has drawn its first frame, not while the models and the
// window are being made.
TEST_F(StartUpSequence, TheEngineStartsAfterTheWindowIsOnScreen) {
    OrvaneApp& orvane = makeApp();
    // Long enough for a launched engine to have written its launch record.
    EXPECT_FALSE(waitUntil([&] { return enginePid().has_value(); }, 3000))
        << "the engine was launched before any window";
    orvane.showMainWindow();
    EXPECT_FALSE(enginePid()) << "the engine was launched before the first frame";
    EXPECT_TRUE(waitUntil([&] { return enginePid().has_value(); }))
        << "the engine never started after the first frame";
}

// A link given at launch is resolved first thing: the engine loads while
// the window is made.
TEST_F(StartUpSequence, ALinkArgumentStartsTheEngineBeforeTheWindow) {
    makeApp({aLink});
    EXPECT_TRUE(waitUntil([&] { return enginePid().has_value(); }))
        << "the engine waited for the window";
}

// The player's library is not loaded for a window that shows only the
// library: it is asked for once, when the first video is opened, before the
// player is given that video.
TEST_F(StartUpSequence, ThePlayerIsPreparedOnceWhenTheFirstVideoIsOpened) {
    OrvaneApp& orvane = makeApp();
    int prepared = 0;
    bool itemBeforePrepared = false;
    orvane.preparePlayer = [&] {
        ++prepared;
        itemBeforePrepared = fake->currentItem().has_value();
    };
    orvane.showMainWindow();
    settle(200);
    model->setPage(LibraryPage::of(LibraryPage::Kind::all));
    settle();
    EXPECT_EQ(prepared, 0) << "prepared with no video asked for";

    playStored(QStringLiteral("aaaaaaaaaaa"), 100);
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(itemBeforePrepared) << "the player had its video before it was prepared";
    model->setMode(AppMode::library);
    playStored(QStringLiteral("bbbbbbbbbbb"), 100);
    settle();
    EXPECT_EQ(prepared, 1);
}

// The update check is due-checked on every showing of the main window; the
// channel checks start once.
TEST_F(StartUpSequence, ReleaseBundleChecksUpdatesOnEveryShowAndChannelsOnce) {
    OrvaneApp& orvane = makeApp({}, QStringLiteral("app.orvane.app"));
    int dueChecks = 0, channelChecks = 0;
    orvane.updates().checkIfDue = [&] {
        ++dueChecks;
    };
    orvane.startChannelChecks = [&] {
        ++channelChecks;
    };
    orvane.showMainWindow();
    settle();
    EXPECT_EQ(dueChecks, 1);
    orvane.mainWindow()->hide();
    orvane.showMainWindow();
    settle();
    EXPECT_EQ(dueChecks, 2);
    EXPECT_EQ(channelChecks, 1);
}

TEST_F(StartUpSequence, TheLinkArgumentIsOpenedOnceUnchanged) {
    const QString id = QStringLiteral("ccccccccccc");
    engineFolder.answerResult("resolve", json::Value{{"id", id.toStdString()},
                                                     {"title", "Linked"},
                                                     {"duration", 100},
                                                     {"extractor_key", "Youtube"}});
    OrvaneApp& orvane =
        makeApp({QStringLiteral("-ApplePersistenceIgnoreState"), QStringLiteral("YES"),
                 QStringLiteral("https://www.youtube.com/watch?v=") + id});
    orvane.showMainWindow();
    ASSERT_TRUE(waitUntil([&] { return !engineFolder.sent("resolve").empty(); }));
    orvane.mainWindow()->hide();
    orvane.showMainWindow();
    settle(200);
    const auto resolves = engineFolder.sent("resolve");
    ASSERT_EQ(resolves.size(), 1u);
    // The model resolves a video-site link by its id.
    EXPECT_EQ(resolves[0]["url"].get<std::string>(), id.toStdString());
}

// A test mode that this build has no runner for must not pass silently.
TEST_F(StartUpSequence, AModeWithoutARunnerEndsWithStatusOneAndSaysWhy) {
    makeApp();
    StartModeRunners runners;
    std::optional<int> status;
    ::testing::internal::CaptureStderr();
    runners.start({StartMode::selfTest, aLink}, *model, [&](int s) { status = s; });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("--selftest"), std::string::npos) << said;
}
