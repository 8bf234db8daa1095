/*
 * Checks how the application sets up and uses its updater, against a feed server running in the
 * test process. The server, the checker and the standard defaults are shared by the whole process,
 * so the fixture resets the server, serves version 99.0 and removes the stored keys before each of
 * its tests. A test then shows a window, triggers the menu command or calls the checker, and
 * judges the result by the requests that reached the feed path, the checker's state or what is on
 * screen. The tests without the fixture cover the feed address, the conditions for updates and the
 * checker's settings.
 */
#include "PellmorUI/UpdateProgressWindow.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Testing/QtPrinters.h"
#include "Shell/Updates.h"
#include "ShellUpdatesTestMain.h"
#include "TaskOutcome.h"
#include "UpdateTestSupport.h"
#include "UpdateUITestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;
using orvane::testing::waitUntil;

namespace {

// The server's route and the expected addresses share this path. The override set in main ends in
// /feed.json, but only its scheme, host and port are kept, so requests arrive here.
constexpr const char* feedPath = "/orvane/latest/feed.json";

class UpdatesTest : public ::testing::Test {
public:
    // Without a stored last check a check is due at once, and without the stored switch the
    // automatic checks have their default, which is on.
    void SetUp() override {
        server().reset();
        serve(R"({"version": "99.0", "url": "https://example.org/Orvane-99.0.tar.gz",
                  "notes": "Everything is faster."})");
        Defaults::standard().remove(Updates::lastCheckKey);
        Defaults::standard().remove(Updates::automaticChecksKey);
    }

    static fixtures::FixtureServer& server() { return updateFeedServer(); }
    // The old routes are dropped first, so a second call within a test replaces the answer.
    static void serve(const std::string& body, int status = 200) {
        server().clearRoutes();
        server().addRoute({.path = feedPath, .body = body, .status = status});
    }
    static std::size_t fetches() { return server().requestsTo(feedPath).size(); }
    // The checker has fetched count times and finished with the last.
    static bool checked(std::size_t count) {
        // The request is counted before its answer has been handled, so the count alone would
        // return too early. The count must match exactly: one fetch too many makes the wait fail.
        return waitUntil([count] {
            return fetches() == count &&
                   Updates::checker().state().kind != UpdateChecker::State::Kind::checking;
        });
    }
    // Lets a wrongly started fetch reach the server.
    static void settle() {
        // The condition is never true, so this runs for the whole limit. That a fetch does not
        // happen can only be shown by giving it time to.
        waitUntil([] { return false; }, 300);
    }
};

} // namespace

TEST(UpdatesFeed, TheAddressIsHttpsOnTheFeedHostUnlessATestFeedOverridesIt) {
    const struct {
        QString host;
        QString feedOverride;
        QString url;
    } cases[] = {
        {"updates.orvane.invalid", "", "https://updates.orvane.invalid/orvane/latest/feed.json"},
        {"dl.example.org", "", "https://dl.example.org/orvane/latest/feed.json"},
        {"dl.example.org", "http://127.0.0.1:8123/feed.json",
         "http://127.0.0.1:8123/orvane/latest/feed.json"},
        {"dl.example.org", "http://localhost", "http://localhost/orvane/latest/feed.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updates::makeManifestURL(c.host, c.feedOverride), QUrl(c.url))
            << c.url.toStdString();

    const QUrl feed(QString::fromStdString(updateFeedServer().baseUrl()));
    EXPECT_EQ(Updates::manifestURL().toString(), feed.toString() + QLatin1String(feedPath));
    // Compares the addresses of the objects, not their values: both calls return the same QUrl.
    EXPECT_EQ(&Updates::manifestURL(), &Updates::manifestURL()) << "made once";
    EXPECT_EQ(Updates::makeManifestURL(ORVANE_UPDATE_HOST, {}).scheme(), "https");
}

// The identifier must match exactly, including case. The self-test flag counts only with an
// argument after it, so {"orvane", "--selftest"} leaves updates on. The tour counts only when both
// its flag and its folder are given, even if the flag comes last.
TEST(UpdatesEnabled, OnlyTheReleasedIdentifierWithoutASelfTestOrTour) {
    const QString released = "app.orvane.app";
    const std::optional<QString> none;
    const struct {
        const char* name;
        std::optional<QString> identifier;
        QStringList arguments;
        std::optional<QString> tourDir;
        bool enabled;
    } cases[] = {
        {"released", released, {"orvane"}, none, true},
        {"development build", QString("app.orvane.app.dev"), {"orvane"}, none, false},
        {"other case", QString("App.Orvane.App"), {"orvane"}, none, false},
        {"no identifier", none, {"orvane"}, none, false},
        {"self-test with a link",
         released,
         {"orvane", "--selftest", "https://e.org/v"},
         none,
         false},
        {"self-test with a dash argument", released, {"orvane", "--selftest", "-x"}, none, false},
        {"self-test last", released, {"orvane", "--selftest"}, none, true},
        {"tour with its folder", released, {"orvane", "--uitour"}, QString("/tmp/tour"), false},
        {"tour without its folder", released, {"orvane", "--uitour"}, none, true},
        {"tour folder without the tour", released, {"orvane"}, QString("/tmp/tour"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updates::isEnabled(c.identifier, c.arguments, c.tourDir), c.enabled) << c.name;
    // This process: the test bundle has the released identifier.
    EXPECT_TRUE(Updates::enabled());
}

// The checker is made from the test bundle that main prepared, which is where the identifier and
// version 1.2 come from.
TEST(UpdatesChecker, IsMadeOnceWithTheApplicationsSettings) {
    UpdateChecker& checker = Updates::checker();
    EXPECT_EQ(&checker, &Updates::checker());
    const UpdaterConfiguration& configuration = checker.configuration();
    EXPECT_EQ(configuration.appName, "Orvane");
    EXPECT_EQ(configuration.bundleIdentifier, "app.orvane.app");
    EXPECT_FALSE(configuration.teamIdentifier.isEmpty());
    EXPECT_EQ(configuration.manifestURL, Updates::manifestURL());
    EXPECT_EQ(configuration.checkInterval, 86400);
    EXPECT_EQ(configuration.swap, SwapStrategy::helper("libexec/orvane-update-swap", {}));
    EXPECT_EQ(configuration.requiredExecutables, requiredExecutables());
    EXPECT_EQ(configuration.defaults, &Defaults::standard());
    EXPECT_EQ(configuration.automaticChecksKey, "Pellmor.automaticChecks");
    EXPECT_EQ(configuration.lastCheckKey, "Pellmor.lastCheck");
    EXPECT_EQ(checker.currentVersion(), "1.2") << "the bundle's short version";
}

TEST_F(UpdatesTest, EveryShowOfTheMainWindowStartsADueCheck) {
    QMainWindow window;
    // Connected before the first show, which would otherwise go unnoticed.
    Updates::checkOnEveryShow(window);
    window.show();
    ASSERT_TRUE(checked(1));
    ASSERT_TRUE(waitUntil(
        [] { return Updates::checker().state().kind == UpdateChecker::State::Kind::available; }));

    // Shown again within the interval: the check finds it is not due.
    window.hide();
    window.show();
    settle();
    EXPECT_EQ(fetches(), 1u);

    // Shown again once it is due.
    Defaults::standard().remove(Updates::lastCheckKey);
    // Hidden first, because calling show on a visible window does not show it anew.
    window.hide();
    window.show();
    ASSERT_TRUE(checked(2));

    // The switch, read afresh: off, and no show checks.
    Defaults::standard().set(Updates::automaticChecksKey, false);
    // The last check is removed as well, so a check would be due and the switch alone holds it
    // back.
    Defaults::standard().remove(Updates::lastCheckKey);
    window.hide();
    window.show();
    settle();
    EXPECT_EQ(fetches(), 2u);
    // No check was recorded while the switch was off, so one is still due and the next show brings
    // the third fetch.
    Defaults::standard().set(Updates::automaticChecksKey, true);
    window.hide();
    window.show();
    ASSERT_TRUE(checked(3));
}

TEST_F(UpdatesTest, CheckForUpdatesAlwaysFetchesAndPresentsTheOutcome) {
    QMenu menu;
    QAction* item = Updates::makeCheckForUpdatesAction(&menu);
    menu.addAction(item);
    EXPECT_EQ(item->text(), "Check for Updates…");
    EXPECT_TRUE(item->isEnabled());

    // Both dialogs are recorded here in turn, so the second part waits for a size of 2.
    std::vector<ModalSeen> seen;
    // A check that was just made does not stop the command from fetching.
    Defaults::standard().set(Updates::lastCheckKey, Date::now().unixSeconds());
    // Arranged before the trigger, so that the button gets pressed once the dialog is up; an
    // unanswered modal dialog would stay open.
    answerNextModal([](QWidget& m) { clickButton(m, "updateDialogButton1"); }, seen);
    item->trigger();
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(seen[0].objectName, "updateDialog");
    EXPECT_EQ(seen[0].title, "Orvane 99.0 is available");
    EXPECT_TRUE(seen[0].message.startsWith("Everything is faster.\n\nDownloading opens"));
    EXPECT_EQ(seen[0].buttons, (QStringList{"Download Archive…", "Later"}));
    // The first dialog must be gone before the next trigger, or the second answer could meet the
    // wrong one.
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));

    // The body is valid JSON, but the status decides: the message reports 500 and nothing from the
    // body.
    serve(R"({"error": "gone"})", 500);
    answerNextModal([](QWidget& m) { clickButton(m, "updateAlertButton0"); }, seen);
    item->trigger();
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(seen[1].className, "QMessageBox");
    EXPECT_EQ(seen[1].title, "Couldn't check for updates");
    EXPECT_EQ(seen[1].message, "The update server returned status 500.");
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(UpdatesTest, TheBannerTakesThePalettesColoursAndStaysOutOfFullScreen) {
    EXPECT_TRUE(Updates::showsBanner(false));
    EXPECT_FALSE(Updates::showsBanner(true));

    // Colours unlike each other, so a mix-up of the two roles would show: Highlight becomes the
    // accent and WindowText the hairline.
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(10, 120, 230));
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    QWidget window;
    auto* banner = Updates::makeBanner(palette, {}, &window);
    EXPECT_EQ(banner->objectName(), "updateBanner");
    EXPECT_EQ(banner->parent(), &window);
    auto* line = banner->findChild<QWidget*>("updateBannerHairline");
    ASSERT_NE(line, nullptr);
    const QColor hairline = line->palette().color(QPalette::Window);
    // rgb() leaves out the alpha, which is compared on its own below with room for rounding.
    EXPECT_EQ(hairline.rgb(), QColor(20, 20, 20).rgb());
    EXPECT_NEAR(hairline.alphaF(), 0.1, 0.01);
    EXPECT_EQ(banner->property("accent").value<QColor>(), QColor(10, 120, 230));
}

// Two switches work together: the owner shows or hides the slot, and the banner inside follows the
// checker. The page moves down only when both are on.
TEST_F(UpdatesTest, TheBannerSlotIsShownByItsOwnerWhileTheBannerFollowsTheChecker) {
    QWidget window;
    auto* stack = new QVBoxLayout(&window);
    // With no margins or spacing, the page's top is exactly the height the slot takes up.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    QWidget* slot = Updates::makeBannerSlot(window.palette(), {}, &window);
    stack->addWidget(slot);
    auto* page = new QWidget;
    stack->addWidget(page, 1);
    window.resize(800, 500);
    window.show();
    auto* banner = slot->findChild<UpdateBanner*>("updateBanner");
    ASSERT_NE(banner, nullptr);
    // Layout changes arrive as posted events that can post more of their own, so several passes
    // run before the position is read.
    const auto pageTop = [page] {
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
        return page->y();
    };
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(pageTop(), 0) << "no pending update: no space";

    auto checking = Updates::checker().check(Date::now());
    orvane::testing::waitForTask(std::move(checking));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(pageTop(), UpdateBanner::rowHeight + 1);

    // Hiding the slot leaves the checker's state alone, so the banner is back once the slot is
    // shown again.
    slot->setVisible(false); // full screen
    EXPECT_EQ(pageTop(), 0);
    slot->setVisible(true);
    EXPECT_EQ(pageTop(), UpdateBanner::rowHeight + 1);
    // Dismissing hides the banner while the slot stays shown, so the space must close up without
    // the owner doing anything.
    banner->findChild<QAbstractButton*>("updateBannerDismiss")->click();
    EXPECT_EQ(pageTop(), 0);
    slot->setVisible(true); // leaving full screen again shows no empty banner
    EXPECT_EQ(pageTop(), 0);
}

TEST_F(UpdatesTest, ADevelopmentBuildNeverChecksShowsNoBannerAndDisablesTheCommand) {
    // Made while the released bundle is still in place: the checker is made once per process and
    // would otherwise take its settings from the development bundle.
    Updates::checker();
    QTemporaryDir folder;
    const QString development = folder.filePath("Orvane");
    makeBundle(development, "1.2", "app.orvane.app.dev");
    const QByteArray released = qgetenv("ORVANE_BUNDLE_DIR");
    ::setenv("ORVANE_BUNDLE_DIR", QFile::encodeName(development).constData(), 1);

    // Unlike the feed address, this is worked out afresh, so changing the variable switches it off
    // here and on again at the end.
    EXPECT_FALSE(Updates::enabled());
    QMenu menu;
    EXPECT_FALSE(Updates::makeCheckForUpdatesAction(&menu)->isEnabled());
    EXPECT_FALSE(Updates::showsBanner(false));
    QMainWindow window;
    Updates::checkOnEveryShow(window);
    window.show();
    settle();
    // The fixture removed the last check, so a released build would have fetched on this show.
    EXPECT_EQ(fetches(), 0u);

    ::setenv("ORVANE_BUNDLE_DIR", released.constData(), 1);
    EXPECT_TRUE(Updates::enabled());
}
