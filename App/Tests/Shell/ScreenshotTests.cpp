#include "Shell/MainWindow.h"
#include "ShellFixture.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

using namespace orvane;

// The real window on a real display, for a person to look at: runs only
// when ORVANE_SCREENSHOT names the PNG to write (under xvfb-run).
class MainWindowScreenshot : public orvane::testing::ShellFixture {};

TEST_F(MainWindowScreenshot, GrabsTheWindow) {
    const QString path = qEnvironmentVariable("ORVANE_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT is not set";
    makeApp().showMainWindow();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    playStored(QStringLiteral("mmmmmmmmmmm"), 600);
    window->activateWindow();
    settle(500);
    const QPixmap shot = window->screen()->grabWindow(0);
    ASSERT_TRUE(shot.save(path));
    const QString menuPath =
        QString(path).replace(QStringLiteral(".png"), QStringLiteral("-menu.png"));
    window->menuBar()->actions().at(3)->menu()->popup(window->mapToGlobal(QPoint(200, 30)));
    settle(500);
    ASSERT_TRUE(window->screen()->grabWindow(0).save(menuPath));
}
