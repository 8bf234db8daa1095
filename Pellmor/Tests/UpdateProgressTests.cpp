/*
 * Drives the shared progress window with a scripted install and checks its text, its bar and the
 * moments at which it closes. SetUp() already runs a check, so the checker knows about 2.0 before
 * a test begins. From there startInstall() gets the script running, report() moves it through the
 * stages, and finish() or the Cancel button ends it. Tests open the window themselves, because
 * showing it before or after the install starts is part of what they check.
 */
#include "PellmorUI/UpdateProgressView.h"
#include "PellmorUI/UpdateProgressWindow.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"
#include "UpdateTestSupport.h"
#include "UpdateUITestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;

namespace {

class ProgressTest : public ::testing::Test {
public:
    void SetUp() override {
        bundle_ = dir_.filePath("Orvane");
        makeBundle(bundle_, "1.2");
        checker_ = makeChecker(bundle_, feedFor("2.0", "Notes", true), script_.install());
        checkNow(*checker_);
    }
    // Some tests end with the install still running. It is finished here, while script_ and
    // checker_ still exist, and the window is closed first because it is shared with later tests.
    void TearDown() override {
        UpdateProgressWindow::shared().close();
        if (script_.running()) {
            script_.finish(std::nullopt);
            orvane::testing::waitUntil([this] { return !script_.running(); });
        }
        QCoreApplication::processEvents();
    }

    // Null once the window has closed. part(), shown() and range() dereference it, so they may be
    // called only while it is open.
    UpdateProgressView* window() const { return UpdateProgressWindow::shared().window(); }
    template <class T = QWidget> T* part(const char* name) const {
        return window()->findChild<T*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) const { return part(name)->isVisibleTo(window()); }
    // A range of 0 to 0 is how QProgressBar shows a busy bar without a known end.
    std::pair<int, int> range() const {
        return {part<QProgressBar>("updateProgressBar")->minimum(),
                part<QProgressBar>("updateProgressBar")->maximum()};
    }
    // Searches all top-level widgets by object name, so it would also count a second window that
    // window() doesn't return.
    int windows() const {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "updateProgress" && top->isVisible())
                ++count;
        return count;
    }
    void startInstall() {
        // emplace() replaces the task of an earlier install, which lets one test start several in
        // turn.
        installing_.emplace(checker_->installAvailableUpdate());
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(orvane::testing::waitUntil([this] { return script_.running(); }));
    }

    QTemporaryDir dir_;
    QString bundle_;
    ScriptedInstall script_;
    std::unique_ptr<UpdateChecker> checker_;
    // Holds the running install so that a test can wait for its result; empty until
    // startInstall().
    std::optional<QCoro::Task<std::optional<InstallFailure>>> installing_;
};

} // namespace

TEST_F(ProgressTest, OneWindowOnlyAndItFollowsTheStages) {
    UpdateProgressWindow::shared().show(*checker_);
    UpdateProgressView* first = window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 340);
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->windowTitle(), "Updating Orvane");
    EXPECT_EQ(part<QLabel>("updateProgressHeading")->text(), "Updating Orvane");
    EXPECT_EQ(part<QLabel>("updateProgressVersion")->text(), "Version 2.0");
    // Before the install reports a stage.
    EXPECT_EQ(part<QLabel>("updateProgressStage")->text(), "Finishing…");
    EXPECT_TRUE(shown("updateProgressCancel"));
    EXPECT_FALSE(shown("updateProgressReopen"));
    EXPECT_EQ(range(), std::make_pair(0, 0));

    // A second show() for the same checker must keep the existing window, not build another.
    UpdateProgressWindow::shared().show(*checker_);
    EXPECT_EQ(window(), first);
    EXPECT_EQ(windows(), 1);

    startInstall();
    // The value is the amount received over the total, scaled to 1000: 500,000 of 1,000,000 gives
    // 500, while 2,000,000 of 1,000,000 would give 2000 and is held at 1000. A missing or zero
    // total leaves no ratio, so the bar turns busy and -1 skips the value check.
    const struct {
        const char* name;
        InstallStage stage;
        std::pair<int, int> range;
        int value; // of 1000, when determinate
        QString line;
        bool cancel;
    } cases[] = {
        {"half",
         InstallStage::downloading(500'000, 1'000'000),
         {0, 1000},
         500,
         "Downloading — ",
         true},
        {"above the total",
         InstallStage::downloading(2'000'000, 1'000'000),
         {0, 1000},
         1000,
         "Downloading — ",
         true},
        {"no total",
         InstallStage::downloading(300'000, std::nullopt),
         {0, 0},
         -1,
         "Downloading — ",
         true},
        {"zero total", InstallStage::downloading(300'000, 0), {0, 0}, -1, "Downloading — ", true},
        {"verifying", InstallStage::verifying(), {0, 0}, -1, "Verifying the download…", true},
        {"relaunching", InstallStage::relaunching(), {0, 0}, -1, "Relaunching…", false},
    };
    for (const auto& c : cases) {
        script_.report(c.stage);
        EXPECT_EQ(range(), c.range) << c.name;
        if (c.value >= 0) {
            EXPECT_EQ(part<QProgressBar>("updateProgressBar")->value(), c.value) << c.name;
        }
        const QString line = part<QLabel>("updateProgressStage")->text();
        // The table holds only the fixed start of a download line; the whole line is then compared
        // with the stage's own text.
        EXPECT_TRUE(line.startsWith(c.line)) << c.name;
        EXPECT_EQ(line, c.stage.text()) << c.name;
        // Cancel and the reopening note exclude each other: once relaunching begins, the button
        // gives way to the note.
        EXPECT_EQ(shown("updateProgressCancel"), c.cancel) << c.name;
        EXPECT_EQ(shown("updateProgressReopen"), !c.cancel) << c.name;
    }
    EXPECT_EQ(part<QLabel>("updateProgressReopen")->text(), "Orvane will reopen in a moment.");
    EXPECT_EQ(windows(), 1);
}

// Closing must follow the change from installing to not installing. A window shown with nothing
// running sees "not installing" from the start, and that first value must not close it.
TEST_F(ProgressTest, ClosesWhenTheInstallEndsButNotForItsFirstValue) {
    UpdateProgressWindow::shared().show(*checker_);
    QCoreApplication::processEvents();
    ASSERT_NE(window(), nullptr) << "not installing when shown: stays open";

    startInstall();
    ASSERT_NE(window(), nullptr);
    script_.finish(InstallFailure::download("the server returned 500"));
    // The wait takes the task over, so installing_ can't be waited on again until startInstall()
    // refills it.
    orvane::testing::waitForTask(std::move(*installing_));
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(windows(), 0);

    // Shown while the install already runs: also stays until it ends.
    startInstall();
    UpdateProgressWindow::shared().show(*checker_);
    script_.report(InstallStage::verifying());
    EXPECT_NE(window(), nullptr);
}

TEST_F(ProgressTest, CancelStopsTheInstallAndClosesAtOnce) {
    startInstall();
    UpdateProgressWindow::shared().show(*checker_);
    part<QPushButton>("updateProgressCancel")->click();
    // No events are processed between the click and this check, so the window can't be waiting for
    // the install to end.
    EXPECT_EQ(window(), nullptr) << "before the install has noticed";
    EXPECT_TRUE(script_.running());
    const auto failure = orvane::testing::waitForTask(std::move(*installing_));
    // The cancellation reaches the caller as a result, but the checker doesn't keep it as its last
    // failure.
    EXPECT_EQ(failure, InstallFailure::cancelled());
    EXPECT_EQ(checker_->installFailure(), std::nullopt);
}
