/*
 * Tests what the user is offered after an update check and what each answer leads to. A test
 * builds a checker on a canned feed, brings it to a state with checkNow() and calls
 * UpdateAlert::present() or install(). Modal windows block their caller, so the answer is always
 * arranged beforehand with answerNextModal(), which also records what the window showed; addresses
 * that would be opened are collected in a list. ScriptedInstall takes the installer's place so
 * that a test decides when and how an install ends, except in the last test, which runs the real
 * installer against a local server.
 */
#include "FixtureServer.h"
#include "Pellmor/UpdateVerification.h"
#include "PellmorUI/UpdateAlert.h"
#include "PellmorUI/UpdateDialog.h"
#include "PellmorUI/UpdateProgressView.h"
#include "PellmorUI/UpdateProgressWindow.h"
#include "Platform/CodeSignature/ZipPacker.h"
#include "Platform/Json/Json.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"
#include "UpdateTestSupport.h"
#include "UpdateUITestSupport.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;
using Offer = UpdateAlert::Offer;
using State = UpdateChecker::State;

namespace {

// Builds a 2.0 manifest that differs only in what decides the offer: whether there is an archive,
// whether its address is https, and which digest it has, if any.
UpdateManifest manifest(bool archive, std::optional<QString> sha, bool https = true) {
    UpdateManifest m{"2.0", QUrl("https://example.org/Orvane.tar.gz")};
    if (archive)
        m.archive = QUrl(https ? "https://example.org/Orvane.zip" : "ftp://example.org/O.zip");
    m.sha256 = std::move(sha);
    return m;
}

// Holds a temporary folder with a 1.2 bundle and records what was opened and shown. The progress
// window is one object shared by the whole process, so each test closes it when it ends, or the
// next would find it still open.
class AlertTest : public ::testing::Test {
public:
    void SetUp() override {
        bundle_ = dir_.filePath("Orvane");
        makeBundle(bundle_, "1.2");
        // A translocated copy cannot update itself in place.
        ineligibleBundle_ = dir_.filePath("AppTranslocation/Orvane");
    }
    void TearDown() override {
        UpdateProgressWindow::shared().close();
        QCoreApplication::processEvents();
    }

    // Records the address and opens nothing. It keeps a pointer to the fixture, so it must not be
    // called once the test is over.
    UpdateAlert::Opener opener() {
        return [this](const QUrl& url) {
            opened_.push_back(url);
        };
    }

    // present() for a checker that checked feed, answered by answer.
    void presentAnswering(UpdateChecker& checker, std::function<void(QWidget&)> answer) {
        // Comes before present(), which doesn't return until the window has been answered.
        answerNextModal(std::move(answer), seen_);
        UpdateAlert::present(checker, opener());
    }

    // Declared first, so it is destroyed last and the folder outlives the other members.
    QTemporaryDir dir_;
    QString bundle_;
    // Only a path: no bundle is created there.
    QString ineligibleBundle_;
    // In the order of the calls. Tests that loop over cases clear this list and the next one
    // before each case.
    std::vector<QUrl> opened_;
    std::vector<ModalSeen> seen_;
};

} // namespace

TEST(UpdateOffer, FollowsTheStateAndWhetherTheArchiveCanBeInstalled) {
    const QString digest(64, 'a');
    // An install is offered only if the copy can update in place, the archive is https and the
    // digest has the 64 hex digits of a SHA-256 (256 bits at 4 bits a digit). If one of these is
    // missing, as with 63 or 65 digits, the offer falls back to a download and is not dropped.
    // Idle and checking offer nothing.
    const struct {
        const char* name;
        State state;
        bool inPlace;
        Offer offer;
    } cases[] = {
        {"installable", State::available(manifest(true, digest)), true,
         Offer::install(manifest(true, digest))},
        {"copy can't install", State::available(manifest(true, digest)), false,
         Offer::download(manifest(true, digest))},
        {"no archive", State::available(manifest(false, digest)), true,
         Offer::download(manifest(false, digest))},
        {"no digest", State::available(manifest(true, std::nullopt)), true,
         Offer::download(manifest(true, std::nullopt))},
        {"short digest", State::available(manifest(true, QString(63, 'a'))), true,
         Offer::download(manifest(true, QString(63, 'a')))},
        {"long digest", State::available(manifest(true, QString(65, 'a'))), true,
         Offer::download(manifest(true, QString(65, 'a')))},
        {"archive not https", State::available(manifest(true, digest, false)), true,
         Offer::download(manifest(true, digest, false))},
        {"failed", State::failed("The network is down."), true,
         Offer::failed("The network is down.")},
        {"up to date", State::upToDate(), true, Offer::upToDate()},
        {"idle", State::idle(), true, Offer::none()},
        {"checking", State::checking(), true, Offer::none()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateAlert::offer(c.state, c.inPlace), c.offer) << c.name;
}

TEST_F(AlertTest, IdleAndCheckingShowNothing) {
    // No check is run, so the checker stays idle even though its feed has an update.
    auto idle = makeChecker(bundle_, feedFor("2.0", "Notes", true));
    UpdateAlert::present(*idle, opener());
    // Getting here at all is part of the proof, since a modal window would have held up present().
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A feed that never answers keeps the checker checking.
    UpdateChecker::Fetch hang = [](QUrl) -> QCoro::Task<QByteArray> {
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return QByteArray();
    };
    UpdateChecker checking(idle->configuration(), "1.2", SystemVersion{12, 0, 0}, hang,
                           UpdateChecker::defaultInstall, bundle_);
    // A QCoro task starts running when it is called, so check() has set its state by the time it
    // returns and no event loop is needed. The task is kept because the check is never finished.
    auto pending = checking.check(Date::now());
    ASSERT_EQ(checking.state().kind, State::Kind::checking);
    UpdateAlert::present(checking, opener());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(AlertTest, AFailedCheckAndAnUpToDateCheckShowTheirAlerts) {
    // The tags in the message show whether the alert treats it as plain text; they have to appear
    // as typed.
    auto failed = makeChecker(bundle_, {}, {}, QString("Couldn't reach <b>the server</b>."));
    checkNow(*failed);
    presentAnswering(*failed, [](QWidget& m) { clickButton(m, "updateAlertButton0"); });

    // The feed offers the version that is installed already, 1.2, so the check ends as up to date.
    auto current = makeChecker(bundle_, feedFor("1.2", std::nullopt, false));
    checkNow(*current);
    ASSERT_EQ(current->state().kind, State::Kind::upToDate);
    // Answered by key where the first alert was answered by click, so both ways are covered.
    presentAnswering(*current, [](QWidget& m) { pressKey(m, Qt::Key_Return); });

    // Entry 0 is the failed check and entry 1 the one that was up to date, in the order they were
    // presented.
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].className, "QMessageBox");
    EXPECT_TRUE(seen_[0].warning);
    EXPECT_EQ(seen_[0].title, "Couldn't check for updates");
    EXPECT_EQ(seen_[0].message, "Couldn't reach <b>the server</b>.");
    EXPECT_TRUE(seen_[0].markupOff);
    EXPECT_EQ(seen_[0].buttons.size(), 1);
    EXPECT_FALSE(seen_[1].warning);
    EXPECT_EQ(seen_[1].title, "You're up to date");
    EXPECT_EQ(seen_[1].message, "Orvane 1.2 is the latest version.");
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AlertTest, TheDialogBodyComesFromTheNotesOrItsFallbacks) {
    // Must match the dialog's text to the letter, as must the sentence below it; the table puts
    // the expected bodies together from them.
    const QString paragraph = "Downloading opens the downloaded archive — drag Orvane to the "
                              "folder it runs from to finish installing it.";
    const QString reason = "Move Orvane to your Applications folder to update it in place.";
    // Notes that are empty and notes that are absent differ: empty ones give an empty body, absent
    // ones a stock sentence. A download adds the paragraph on finishing by hand after a blank
    // line. The sentence on moving the copy comes in only when the copy is what prevents the
    // install, not when the feed lacks an installable archive.
    const struct {
        const char* name;
        std::optional<QString> notes;
        bool installable;
        bool eligible;
        QString body;
        QStringList buttons;
    } cases[] = {
        {"install with notes",
         QString("Faster <i>seeking</i>."),
         true,
         true,
         "Faster <i>seeking</i>.",
         {"Update and Relaunch", "Download", "Later"}},
        {"install, empty notes",
         QString(""),
         true,
         true,
         "",
         {"Update and Relaunch", "Download", "Later"}},
        {"install, no notes",
         std::nullopt,
         true,
         true,
         "A newer version is available. Orvane can install it and relaunch.",
         {"Update and Relaunch", "Download", "Later"}},
        {"download with notes",
         QString("Fixes."),
         false,
         true,
         "Fixes.\n\n" + paragraph,
         {"Download Archive…", "Later"}},
        {"download, no notes",
         std::nullopt,
         false,
         true,
         "A newer version is available.\n\n" + paragraph,
         {"Download Archive…", "Later"}},
        {"download, copy can't install",
         QString("Fixes."),
         true,
         false,
         "Fixes.\n\n" + reason + " " + paragraph,
         {"Download Archive…", "Later"}},
    };
    for (const auto& c : cases) {
        seen_.clear();
        auto checker = makeChecker(c.eligible ? bundle_ : ineligibleBundle_,
                                   feedFor("2.0", c.notes, c.installable));
        checkNow(*checker);
        // Escape chooses neither install nor download, so each case checks the text alone and
        // leaves nothing running.
        presentAnswering(*checker, [](QWidget& m) { pressKey(m, Qt::Key_Escape); });
        ASSERT_EQ(seen_.size(), 1u) << c.name;
        EXPECT_EQ(seen_[0].objectName, "updateDialog") << c.name;
        EXPECT_EQ(seen_[0].title, "Orvane 2.0 is available") << c.name;
        EXPECT_EQ(seen_[0].message, c.body) << c.name;
        EXPECT_EQ(seen_[0].buttons, c.buttons) << c.name;
        EXPECT_TRUE(seen_[0].markupOff) << c.name;
        EXPECT_TRUE(opened_.empty()) << c.name;
    }
}

TEST_F(AlertTest, EachChoiceOfBothDialogsByClickOrKey) {
    const QUrl page("https://example.org/Orvane-2.0.tar.gz");
    // The same button number means different things in the two dialogs. With three buttons 0
    // installs, 1 downloads and 2 is Later; with two, 0 downloads and 1 is Later. Return takes
    // button 0 in both, Escape acts like Later.
    const struct {
        const char* name;
        bool installable;
        std::function<void(QWidget&)> answer;
        bool opens;
        bool installs;
    } cases[] = {
        {"install: Return", true, [](QWidget& m) { pressKey(m, Qt::Key_Return); }, false, true},
        {"install: click 0", true, [](QWidget& m) { clickButton(m, "updateDialogButton0"); }, false,
         true},
        {"install: Download", true, [](QWidget& m) { clickButton(m, "updateDialogButton1"); }, true,
         false},
        {"install: Escape", true, [](QWidget& m) { pressKey(m, Qt::Key_Escape); }, false, false},
        {"install: Later", true, [](QWidget& m) { clickButton(m, "updateDialogButton2"); }, false,
         false},
        {"download: Return", false, [](QWidget& m) { pressKey(m, Qt::Key_Return); }, true, false},
        {"download: click 0", false, [](QWidget& m) { clickButton(m, "updateDialogButton0"); },
         true, false},
        {"download: Escape", false, [](QWidget& m) { pressKey(m, Qt::Key_Escape); }, false, false},
        {"download: Later", false, [](QWidget& m) { clickButton(m, "updateDialogButton1"); }, false,
         false},
    };
    for (const auto& c : cases) {
        opened_.clear();
        ScriptedInstall script;
        auto checker =
            makeChecker(bundle_, feedFor("2.0", "Notes", c.installable), script.install());
        checkNow(*checker);
        // For an install this returns while the install is still running, as the script hasn't
        // finished it. That is why isInstalling() and the progress window can be checked right
        // afterwards.
        presentAnswering(*checker, c.answer);
        EXPECT_EQ(opened_, c.opens ? std::vector<QUrl>{page} : std::vector<QUrl>{}) << c.name;
        EXPECT_EQ(checker->isInstalling(), c.installs) << c.name;
        EXPECT_EQ(UpdateProgressWindow::shared().window() != nullptr, c.installs) << c.name;
        if (c.installs) {
            // Ends the install without a failure and waits for it, so that nothing still uses the
            // script and the checker when this case destroys them, and the next case begins
            // without a progress window.
            script.finish(std::nullopt);
            EXPECT_TRUE(orvane::testing::waitUntil([&] { return !checker->isInstalling(); }));
            EXPECT_TRUE(orvane::testing::waitUntil(
                [] { return UpdateProgressWindow::shared().window() == nullptr; }));
        }
    }
}

TEST_F(AlertTest, AnAddressThatIsNotHttpsIsNeverOpened) {
    // The feed has no installable archive, so Return presses the download button, the one that
    // would open the address.
    auto checker = makeChecker(bundle_, feedFor("2.0", "Notes", false, "file:///etc/passwd"));
    checkNow(*checker);
    presentAnswering(*checker, [](QWidget& m) { pressKey(m, Qt::Key_Return); });
    // The dialog itself still appears; it is only the opening that is refused.
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(AlertTest, TheDialogLaysOutItsButtonsAndEndsOnTheLastWithoutAPress) {
    // Buttons are numbered by importance and laid out in reverse, with the main one at the right.
    // Tests and callers use the numbers, the user sees the other order.
    const struct {
        QStringList buttons;
        QStringList leftToRight;
    } cases[] = {
        {{"Update and Relaunch", "Download", "Later"},
         {"Later", "Download", "Update and Relaunch"}},
        {{"Download Archive…", "Later"}, {"Later", "Download Archive…"}},
        {{"OK"}, {"OK"}},
    };
    for (const auto& c : cases) {
        // Shown without run(), so there is no modal loop and the positions can be measured here.
        UpdateDialog dialog({"Title", "Body", c.buttons, {}});
        dialog.show();
        // Until the layout has run, the buttons don't have their final positions.
        QCoreApplication::processEvents();
        std::vector<QPushButton*> byX;
        for (int i = 0; i < c.buttons.size(); ++i)
            byX.push_back(dialog.button(i));
        // Compares positions within the window, because a button's own x() counts from its parent,
        // and the buttons may have different parents.
        std::sort(byX.begin(), byX.end(), [](QPushButton* a, QPushButton* b) {
            return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        QStringList order;
        for (QPushButton* b : byX)
            order << b->text();
        EXPECT_EQ(order, c.leftToRight);
        EXPECT_TRUE(dialog.button(0)->isDefault());
        if (c.buttons.size() == 3) {
            // The last button stands apart: a gap before the other two.
            const int gapLater = byX[1]->x() - (byX[0]->x() + byX[0]->width());
            const int gapRest = byX[2]->x() - (byX[1]->x() + byX[1]->width());
            EXPECT_GT(gapLater, gapRest);
        }
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        dialog.hide();
    }

    // A modal loop ended without a press (the window ordered out, as the
    // application's quit does) gives the last index.
    std::vector<ModalSeen> seen;
    // Hiding the window ends the loop with no button pressed. Of three buttons the last has index
    // 2, so such an end counts as Later and never as consent to an update.
    answerNextModal([](QWidget& m) { m.hide(); }, seen);
    EXPECT_EQ(UpdateDialog::run("Title", "Body", {"A", "B", "C"}), 2);
    // A lone button has no cancel key: Escape leaves the dialog open.
    bool stillOpen = false;
    answerNextModal(
        [&stillOpen](QWidget& m) {
            pressKey(m, Qt::Key_Escape);
            // Noted before the click below, which is what ends the loop; without that click run()
            // would not return.
            stillOpen = m.isVisible();
            clickButton(m, "updateDialogButton0");
        },
        seen);
    EXPECT_EQ(UpdateDialog::run("Title", "Body", {"OK"}), 0);
    EXPECT_TRUE(stillOpen);
    // One entry for each of the two runs, so both answers were given to the window they were meant
    // for.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(AlertTest, AnInstallThatSucceedsOrIsCancelledShowsNoAlert) {
    ScriptedInstall script;
    auto checker = makeChecker(bundle_, feedFor("2.0", "Notes", true), script.install());
    checkNow(*checker);
    // Returns while the install goes on, so the test has to wait for each later stage.
    UpdateAlert::install(*checker, opener());
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return script.running(); }));
    ASSERT_NE(UpdateProgressWindow::shared().window(), nullptr);
    script.finish(std::nullopt);
    ASSERT_TRUE(orvane::testing::waitUntil(
        [] { return UpdateProgressWindow::shared().window() == nullptr; }));

    // The same checker can install again: a finished install leaves the update on offer.
    UpdateAlert::install(*checker, opener());
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return script.running(); }));
    UpdateProgressWindow::shared()
        .window()
        ->findChild<QPushButton*>("updateProgressCancel")
        ->click();
    // Checked without letting the event loop run in between, as the window mustn't wait for the
    // installer to stop.
    EXPECT_EQ(UpdateProgressWindow::shared().window(), nullptr) << "Cancel closes at once";
    // The installer itself ends later, once it has noticed the request to stop.
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return !script.running(); }));
    EXPECT_TRUE(script.stopRequested());
    // Give a wrongly raised alert its chance to appear.
    orvane::testing::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A cancelled install isn't recorded as a failure, so there is none left to show.
    EXPECT_EQ(checker->installFailure(), std::nullopt);
}

TEST_F(AlertTest, AFailedInstallOffersTheDownloadTheUpdateNamed) {
    // Both alerts have the same two buttons, OK as number 0 and the download as number 1. Only the
    // second opens the address, and it is the feed's page address, not that of the archive.
    const struct {
        const char* name;
        InstallFailure failure;
        const char* click;
        QString message;
        bool opens;
    } cases[] = {
        {"download chosen", InstallFailure::download("the server returned 500"),
         "updateAlertButton1", "Couldn't download the update: the server returned 500", true},
        {"OK chosen", InstallFailure::noAppInArchive(), "updateAlertButton0",
         "The download didn't contain an app.", false},
    };
    for (const auto& c : cases) {
        seen_.clear();
        opened_.clear();
        ScriptedInstall script;
        auto checker = makeChecker(bundle_, feedFor("2.0", "Notes", true), script.install());
        checkNow(*checker);
        UpdateAlert::install(*checker, opener());
        ASSERT_TRUE(orvane::testing::waitUntil([&] { return script.running(); })) << c.name;
        // Arranged before finish(), because the alert comes up while the event loop runs in the
        // waits below. The name is copied into a QString that the answer owns.
        answerNextModal([click = QString(c.click)](QWidget& m) { clickButton(m, click); }, seen_);
        script.finish(c.failure);
        ASSERT_TRUE(orvane::testing::waitUntil([&] { return !seen_.empty(); })) << c.name;
        // A second wait, since the entry in seen_ shows that the alert appeared but not that it
        // has closed.
        ASSERT_TRUE(orvane::testing::waitUntil(
            [] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(UpdateProgressWindow::shared().window(), nullptr) << c.name;
        EXPECT_TRUE(seen_[0].warning) << c.name;
        EXPECT_EQ(seen_[0].title, "Couldn't install the update") << c.name;
        EXPECT_EQ(seen_[0].message, c.message) << c.name;
        EXPECT_EQ(seen_[0].buttons, (QStringList{"OK", "Download Archive…"})) << c.name;
        EXPECT_EQ(opened_, c.opens
                               ? std::vector<QUrl>{QUrl("https://example.org/Orvane-2.0.tar.gz")}
                               : std::vector<QUrl>{})
            << c.name;
        // The reason stays on the checker after the alert has been closed, so other views can
        // still show it.
        EXPECT_EQ(checker->installFailure(), c.failure.description()) << c.name;
    }
}

TEST_F(AlertTest, AFailureWithoutAnAddressOrDescriptionStillSaysWhatHappened) {
    // A cancellation has no description of its own, so reporting one directly reaches the stock
    // sentence, with the application's name filled in. With no address there is nothing to
    // download, which leaves OK as the only button.
    answerNextModal([](QWidget& m) { pressKey(m, Qt::Key_Return); }, seen_);
    UpdateAlert::reportInstallFailure(InstallFailure::cancelled(), "Orvane", std::nullopt,
                                      opener());
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].message, "The update couldn't be installed. Your copy of Orvane is "
                                "unchanged.");
    EXPECT_EQ(seen_[0].buttons, QStringList{"OK"});
    EXPECT_TRUE(opened_.empty());
}

TEST_F(AlertTest, TheRealInstallerBringsAChecksumMismatchToTheAlert) {
    ::setenv("ORVANE_UPDATE_FEED", "http://127.0.0.1/feed.json", 1);
    QTemporaryDir root;
    const QString release = dir_.filePath("release/Orvane");
    makeBundle(release, "2.0");
    // Packed into the folder that the server hands out, so the installer has a real bundle to
    // fetch.
    ZipPacker::pack(release, root.filePath("update.zip"));
    fixtures::FixtureServer server(root.path().toStdString());
    json::Value feed = json::Value::object();
    feed["version"] = "2.0";
    feed["url"] = "https://example.org/Orvane-2.0.tar.gz";
    feed["archive"] = server.url("/update.zip");
    // A digest of the proper 64 digits, so the offer is an install; that it doesn't belong to the
    // archive comes out only after the download.
    feed["sha256"] = std::string(64, '0');
    // No install function is passed here, unlike in the tests above, so the checker uses the real
    // one.
    auto checker = makeChecker(bundle_, QByteArray::fromStdString(feed.dump()));
    checkNow(*checker);
    ASSERT_EQ(UpdateAlert::offer(*checker).kind, Offer::Kind::install);

    // The time limit is raised to 60 seconds, as a real download and its verification take place
    // before the alert.
    answerNextModal([](QWidget& m) { clickButton(m, "updateAlertButton1"); }, seen_, 60000);
    UpdateAlert::install(*checker, opener());
    EXPECT_TRUE(orvane::testing::waitUntil([&] { return !seen_.empty(); }, 60000));
    ::unsetenv("ORVANE_UPDATE_FEED");
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].message,
              "The download didn't match its published checksum, so it wasn't installed.");
    EXPECT_EQ(opened_, std::vector<QUrl>{QUrl("https://example.org/Orvane-2.0.tar.gz")});
    // Fetched exactly once: a mismatch ends the install and doesn't start the download again.
    EXPECT_EQ(server.requestsTo("/update.zip").size(), 1u);
    EXPECT_EQ(QDir(bundle_).exists("bin/orvane"), true) << "the installed copy is untouched";
}
