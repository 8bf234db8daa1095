/*
 * Puts the update banner in a real window and checks when it takes up room, what its parts say and
 * what its button does. SetUp() writes a 1.2 bundle and a feed offering 2.0. A test builds a
 * checker on them, hands it to show(), runs checkNow() and then reads the banner's children by
 * object name. The feed sits behind a shared pointer, so assigning through it publishes another
 * release to a checker that already exists.
 */
#include "PellmorUI/UpdateBanner.h"
#include "PellmorUI/UpdateProgressWindow.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"
#include "UpdateTestSupport.h"
#include "UpdateUITestSupport.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;

namespace {

// A window holding the banner above a page, as the main window does.
class BannerTest : public ::testing::Test {
public:
    void SetUp() override {
        bundle_ = dir_.filePath("Orvane");
        makeBundle(bundle_, "1.2");
        feed_ = std::make_shared<QByteArray>(feedFor("2.0", "Faster seeking.", true));
    }
    // The progress window is shared by the whole process, so one opened by an install here would
    // otherwise carry over into the next test.
    void TearDown() override {
        window_.reset();
        UpdateProgressWindow::shared().close();
        QCoreApplication::processEvents();
    }

    // Calling this again destroys the previous window with its banner and page, so a reference
    // returned earlier must not be used afterwards.
    UpdateBanner& show(UpdateChecker& checker) {
        window_ = std::make_unique<QWidget>();
        auto* stack = new QVBoxLayout(window_.get());
        // With no spacing or margins the page's top edge is the banner's lower edge, which lets
        // takes() read the banner's height from the page's position.
        stack->setSpacing(0);
        stack->setContentsMargins(0, 0, 0, 0);
        // The callback only records the address, so a test can see what would be opened and no
        // browser starts.
        banner_ = new UpdateBanner(checker, Qt::blue, QColor(0, 0, 0, 26), {},
                                   [this](const QUrl& url) { opened_.push_back(url); });
        stack->addWidget(banner_);
        page_ = new QWidget;
        stack->addWidget(page_, 1);
        window_->resize(900, 600);
        window_->show();
        QCoreApplication::processEvents();
        return *banner_;
    }

    // The name and type must match a child of the banner: findChild gives null otherwise, and
    // callers use the result unchecked.
    template <class T = QWidget> T* part(const char* name) const {
        return banner_->findChild<T*>(QString::fromLatin1(name));
    }
    QString detail() const { return part<QLabel>("updateBannerDetail")->text(); }
    // Asks whether the part would show if the banner did, so the answer doesn't depend on the
    // banner itself being visible.
    bool visible(const char* name) const { return part(name)->isVisibleTo(banner_); }
    // The banner's share of the window: the page starts below it.
    int takes() const {
        // Showing or hiding a widget only posts a layout request; until events run, the page still
        // has its old position.
        QCoreApplication::processEvents();
        return page_->y();
    }

    QTemporaryDir dir_;
    QString bundle_;
    std::shared_ptr<QByteArray> feed_;
    std::unique_ptr<QWidget> window_;
    // Owned by window_ through the layout, like page_; both pointers go stale when window_ is
    // replaced or reset.
    UpdateBanner* banner_ = nullptr;
    QWidget* page_ = nullptr;
    std::vector<QUrl> opened_;
};

} // namespace

TEST_F(BannerTest, ShowsAPendingReleaseUntilItIsDismissed) {
    auto checker = makeChecker(bundle_, feed_);
    UpdateBanner& banner = show(*checker);
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(takes(), 0) << "no space without a pending update";

    checkNow(*checker);
    EXPECT_TRUE(banner.isVisible());
    // One pixel more than the row itself. The same height is expected further down for long notes
    // and for a failure.
    EXPECT_EQ(takes(), UpdateBanner::rowHeight + 1);
    EXPECT_EQ(part<QLabel>("updateBannerTitle")->text(), "Orvane 2.0 is available");
    EXPECT_EQ(detail(), "Faster seeking.");
    EXPECT_EQ(part<QPushButton>("updateBannerAction")->text(), "Update and Relaunch");
    EXPECT_EQ(part<QToolButton>("updateBannerDismiss")->size(), QSize(22, 22));

    part<QToolButton>("updateBannerDismiss")->click();
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(takes(), 0);
    checkNow(*checker);
    EXPECT_FALSE(banner.isVisible()) << "the dismissed version stays away";

    *feed_ = feedFor("2.1", "Another.", true);
    checkNow(*checker);
    EXPECT_TRUE(banner.isVisible()) << "another version comes back";
    EXPECT_EQ(part<QLabel>("updateBannerTitle")->text(), "Orvane 2.1 is available");

    // A new process forgets the dismissal.
    *feed_ = feedFor("2.0", "Faster seeking.", true);
    checkNow(*checker);
    part<QToolButton>("updateBannerDismiss")->click();
    // A second checker and banner on the same bundle and feed stand in for the restart. Only the
    // dismissal just made could keep 2.0 hidden, so a visible banner shows that it wasn't carried
    // over.
    auto restarted = makeChecker(bundle_, feed_);
    UpdateBanner& again = show(*restarted);
    checkNow(*restarted);
    EXPECT_TRUE(again.isOffering());
    EXPECT_TRUE(again.isVisible());
}

TEST_F(BannerTest, HidesWhileACheckRunsAndComesBackAfter) {
    auto gate = std::make_shared<bool>(false);
    // A coroutine lambda reads its captures through the closure object, not from its own frame, so
    // the closure must outlive a fetch that is still waiting.
    UpdateChecker::Fetch slow = [this, gate](QUrl) -> QCoro::Task<QByteArray> {
        while (!*gate)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // A copy: QCoro moves from what co_return names.
        QByteArray answer = *feed_;
        co_return answer;
    };
    // Only lends its configuration; the checker under test needs the gated fetch. No install is
    // started here, so the default one never runs.
    auto base = makeChecker(bundle_, feed_);
    UpdateChecker checker(base->configuration(), "1.2", SystemVersion{12, 0, 0}, slow,
                          UpdateChecker::defaultInstall, bundle_);
    UpdateBanner& banner = show(checker);
    *gate = true;
    // The gate is already open, so the fetch answers without sleeping and the banner has a release
    // to show before the next check hides it.
    checkNow(checker);
    ASSERT_TRUE(banner.isVisible());
    *gate = false;
    // With the gate shut the fetch keeps polling every 5 ms, which holds the checker in its
    // checking state while the banner is inspected.
    auto running = checker.check(Date::now());
    EXPECT_EQ(checker.state().kind, UpdateChecker::State::Kind::checking);
    EXPECT_FALSE(banner.isVisible());
    *gate = true;
    orvane::testing::waitForTask(std::move(running));
    EXPECT_TRUE(banner.isVisible());
}

TEST_F(BannerTest, TheDetailLineShowsNotesOrTheLastFailureOnOneLine) {
    ScriptedInstall script;
    const QString longFailure =
        "Couldn't download the update: " + QString("the connection was reset ").repeated(20);
    *feed_ = feedFor("2.0", QString(""), true);
    auto checker = makeChecker(bundle_, feed_, script.install());
    UpdateBanner& banner = show(*checker);
    checkNow(*checker);
    EXPECT_EQ(detail(), "") << "empty notes show no detail";

    *feed_ = feedFor("2.0", "Notes <b>bold</b> " + QString("and more ").repeated(60), true);
    // Still version 2.0, but with new notes: the banner must pick up changed text without a
    // version change.
    checkNow(*checker);
    EXPECT_TRUE(detail().startsWith("Notes <b>bold</b> and more"));
    EXPECT_TRUE(detail().endsWith(QChar(0x2026))) << "a long note is cut to one line";
    EXPECT_EQ(part<QLabel>("updateBannerDetail")->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner.height(), UpdateBanner::rowHeight + 1);

    // The scripted install keeps running until finish() is called, so the in-progress look can be
    // checked without a race.
    auto installing = checker->installAvailableUpdate();
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return script.running(); }));
    EXPECT_TRUE(visible("updateBannerUpdating"));
    EXPECT_EQ(part<QLabel>("updateBannerUpdating")->text(), "Updating…");
    EXPECT_FALSE(visible("updateBannerAction"));
    EXPECT_TRUE(visible("updateBannerDismiss"));

    // The first 30 characters are the prefix "Couldn't download the update: ", which the failure
    // brings itself, so mid(30) passes only the 500 characters of repeated reason. The tag at the
    // end tests the escaping.
    script.finish(InstallFailure::download(longFailure.mid(30) + "<i>x</i>"));
    orvane::testing::waitForTask(std::move(installing));
    // The label holds a cut text, so the full one comes from the checker. In the tooltip the outer
    // wrapper makes Qt read rich text, and the escaping makes the tag inside appear as typed.
    const QString failure = *checker->installFailure();
    EXPECT_TRUE(detail().startsWith("Couldn't download the update: the connection"));
    EXPECT_TRUE(detail().endsWith(QChar(0x2026)));
    const QColor colour = part<QLabel>("updateBannerDetail")->palette().color(QPalette::WindowText);
    // Bounds instead of an exact value: the text must look red, whatever the shade.
    EXPECT_GT(colour.red(), 150);
    EXPECT_LT(colour.green(), 120);
    // The full text, shown exactly, never as markup.
    EXPECT_EQ(part<QLabel>("updateBannerDetail")->toolTip(),
              "<qt>" + failure.toHtmlEscaped() + "</qt>");
    EXPECT_TRUE(visible("updateBannerAction")) << "offered again beside the failure";
    EXPECT_FALSE(visible("updateBannerUpdating"));
    EXPECT_EQ(banner.height(), UpdateBanner::rowHeight + 1);
    EXPECT_EQ(takes(), UpdateBanner::rowHeight + 1);
}

TEST_F(BannerTest, TheActionInstallsInPlaceOrOpensTheDownloadWithItsReason) {
    const QString page = "https://example.org/Orvane-2.0.tar.gz";
    const QString help = "Drag Orvane to the folder it runs from to install it.";
    const QString reason = "Move Orvane to your Applications folder to update it in place.";
    // Updating in place needs both flags. If either is false the button opens the download page,
    // and a copy that can't be replaced puts its reason before the help text, so the last case
    // expects both, joined by a space.
    const struct {
        const char* name;
        bool installable;
        bool eligible;
        QString button;
        QString tooltip; // as shown, without the markup guard
    } cases[] = {
        {"in place", true, true, "Update and Relaunch", ""},
        {"no archive", false, true, "Download Archive…", help},
        {"copy can't install", true, false, "Download Archive…", reason + " " + help},
    };
    for (const auto& c : cases) {
        // The list belongs to the fixture, not to the case, so addresses from the previous round
        // must go.
        opened_.clear();
        // Declared before the checker that uses its install function, so it is destroyed after it.
        ScriptedInstall script;
        // An ineligible copy is given by its path alone; no bundle is written there.
        auto checker = makeChecker(c.eligible ? bundle_ : dir_.filePath("AppTranslocation/Orvane"),
                                   feedFor("2.0", "Notes", c.installable), script.install());
        show(*checker);
        checkNow(*checker);
        auto* action = part<QPushButton>("updateBannerAction");
        EXPECT_EQ(action->text(), c.button) << c.name;
        EXPECT_EQ(action->toolTip(), c.tooltip.isEmpty() ? QString() : "<qt>" + c.tooltip + "</qt>")
            << c.name;
        action->click();
        if (c.button == "Update and Relaunch") {
            EXPECT_TRUE(checker->isInstalling()) << c.name;
            EXPECT_NE(UpdateProgressWindow::shared().window(), nullptr) << c.name;
            EXPECT_TRUE(opened_.empty()) << c.name;
            // Ends the install without a failure and waits for the checker to notice, so that it
            // isn't destroyed in the middle of one.
            script.finish(std::nullopt);
            EXPECT_TRUE(orvane::testing::waitUntil([&] { return !checker->isInstalling(); }));
        } else {
            EXPECT_FALSE(checker->isInstalling()) << c.name;
            EXPECT_EQ(opened_, std::vector<QUrl>{QUrl(page)}) << c.name;
        }
    }
}
