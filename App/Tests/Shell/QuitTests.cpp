#include "Shell/MainWindow.h"
#include "Shell/QuitSignals.h"
#include "Shell/SettingsWindowHost.h"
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

bool processGone(int pid) {
    return ::kill(pid, 0) != 0 || [pid] {
        // A child that ended but was not reaped yet reads as a zombie.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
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
        ASSERT_TRUE(orvane::testing::waitUntil([&] { return enginePid().has_value(); }));
    }
    // Runs the main loop until quit is asked for by how.
    void quitBy(std::function<void()> how) {
        QTimer::singleShot(0, how);
        QTimer watchdog;
        watchdog.setSingleShot(true);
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
    QuitSignals quitSignals;
    quitBy([] { ::raise(SIGTERM); });
    expectPositionSavedAndEngineEnded();
}
