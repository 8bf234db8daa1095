/*
 * Checks that quitting by the menu item, by closing the main window or by SIGTERM saves the play
 * position and ends the engine process, and that the window's video returns after a relaunch just
 * when the windows were kept for it. SetUp of Quitting plays a stored video to 42 seconds and
 * waits for an engine process. Each of its tests then hands one way to quit to quitBy, which runs
 * the real event loop, and looks at the results once the loop has ended. The relaunch test instead
 * destroys and rebuilds the application within one process.
 */
#include "Pellmor/WindowsAcrossUpdate.h"
#include "Shell/MainWindow.h"
#include "Shell/QuitSignals.h"
#include "Shell/SettingsWindowHost.h"
#include "Shell/WindowRestoration.h"
#include "ShellFixture.h"
#include "TaskOutcome.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <functional>
#include <signal.h>

using namespace orvane;

namespace {

// Signal 0 delivers nothing and just tests whether the pid can be signalled. An ended child keeps
// its pid until it is reaped, so kill still succeeds for it and the state in /proc has to be read
// as well.
bool processGone(int pid) {
    return ::kill(pid, 0) != 0 || [pid] {
        // A child that ended but was not reaped yet reads as a zombie.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // The state letter follows the command name in parentheses, as in "123 (python3) Z 1".
        // Matching the closing parenthesis too keeps a Z inside the name from counting.
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    }();
}

class Quitting : public orvane::testing::ShellFixture {
protected:
    void SetUp() override {
        orvane::testing::ShellFixture::SetUp();
        makeApp().showMainWindow();
        settle();
        playStored(id, 600);
        fake->tick(42);
        settle(0);
        // The later check needs a pid to watch, so the test stops here if no engine process
        // appears.
        ASSERT_TRUE(orvane::testing::waitUntil([&] { return enginePid().has_value(); }));
    }
    // Runs the main loop until quit is asked for by how.
    void quitBy(std::function<void()> how) {
        // The zero timer fires once exec has started the loop. Asking earlier would be lost, since
        // exit does nothing to a loop that is not running.
        QTimer::singleShot(0, how);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The code 99 tells the 15 second timeout from an ordinary end of the loop.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(15000);
        EXPECT_NE(QApplication::exec(), 99) << "the application never quit";
    }
    void expectPositionSavedAndEngineEnded() {
        const auto entry = library->entry(id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->position, 42);
        const int pid = *enginePid();
        EXPECT_TRUE(orvane::testing::waitUntil([&] { return processGone(pid); }))
            << "the engine still runs";
    }
    const QString id = QStringLiteral("jjjjjjjjjjj");
};

} // namespace

TEST_F(Quitting, ByTheQuitItem) {
    quitBy([&] { app->menus()->action(QStringLiteral("menu.quit"))->trigger(); });
    expectPositionSavedAndEngineEnded();
}

TEST_F(Quitting, ByClosingTheMainWindowWhileSettingsAreOpen) {
    app->settings().open();
    quitBy([&] { app->mainWindow()->close(); });
    expectPositionSavedAndEngineEnded();
}

TEST_F(Quitting, BySigterm) {
    // Must exist before the raise: the default action of SIGTERM would end the whole test process.
    QuitSignals quitSignals;
    quitBy([] { ::raise(SIGTERM); });
    expectPositionSavedAndEngineEnded();
}

namespace {

// Adds no SetUp, since the test builds the application itself, twice in each round.
class AcrossARelaunch : public orvane::testing::ShellFixture {};

} // namespace

// The updater keeps windows across its quit; the version that starts next
// shows the same video at the same place in the same mode. An ordinary quit
// brings nothing back.
TEST_F(AcrossARelaunch, TheKeptWindowComesBackWithItsVideoAndPlace) {
    const QString id = QStringLiteral("rrrrrrrrrrr");
    for (const bool kept : {true, false}) {
        makeApp().showMainWindow();
        settle();
        playStored(id, 600);
        fake->tick(142.5);
        settle(0);
        ASSERT_EQ(model->mode(), AppMode::player);
        // This call is the one difference between the rounds before the relaunch, so what comes
        // back afterwards depends on it alone.
        if (kept)
            pellmor::WindowsAcrossUpdate::keep(*defaults);
        app.reset(); // the quit
        settle(0);
        // The next version's checker finishes the relaunch first.
        pellmor::WindowsAcrossUpdate::finishRelaunch(*defaults);

        makeApp().showMainWindow();
        settle(100);
        if (!kept) {
            EXPECT_FALSE(model->entryID());
            EXPECT_EQ(model->mode(), AppMode::library);
            continue;
        }
        ASSERT_TRUE(orvane::testing::waitUntil([&] { return model->entryID() == id; }));
        // The place returns as a seek on the player, which is awaited after the player reports
        // ready: 142.5, the last tick before the quit.
        fake->becomeReady();
        ASSERT_TRUE(orvane::testing::waitUntil([&] { return !fake->seeks.empty(); }));
        EXPECT_DOUBLE_EQ(fake->seeks.back().seconds, 142.5);
        EXPECT_EQ(model->mode(), AppMode::player);
        EXPECT_FALSE(defaults->contains(WindowRestoration::stateKey)) << "taken once";
        app.reset();
        settle(0);
        EXPECT_FALSE(defaults->contains(WindowRestoration::stateKey))
            << "a quit that keeps no windows records none";
    }
}
