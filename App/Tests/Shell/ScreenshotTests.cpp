#include "Shell/MainWindow.h"
#include "ShellFixture.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace orvane;

// The real window on a real display, for a person to look at: runs only
// when ORVANE_SCREENSHOT names the PNG to write (under xvfb-run). Beside it
// go the window with its buttons leading ("-leading.png") and each with the
// menus open ("-menu.png", "-leading-menu.png").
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
    auto* button = window->findChild<QToolButton*>(QStringLiteral("primaryMenu"));
    ASSERT_TRUE(button && button->menu());
    QMenu* primary = button->menu();
    const auto grab = [&](const QString& suffix) {
        const QString named = QString(path).replace(QStringLiteral(".png"), suffix);
        ASSERT_TRUE(window->screen()->grabWindow(0).save(named)) << named.toStdString();
    };
    const struct {
        std::optional<QString> layout;
        QString suffix;
    } layouts[] = {
        {std::nullopt, QStringLiteral(".png")}, // GNOME's own "appmenu:close"
        {QStringLiteral("close,minimize,maximize:"), QStringLiteral("-leading.png")},
    };
    for (const auto& each : layouts) {
        desktop.setButtonLayout(each.layout);
        settle(300);
        grab(each.suffix);
        // The menus as the button opens them, with Playback open beside.
        primary->popup(button->mapToGlobal(QPoint(button->width(), button->height())) -
                       QPoint(primary->sizeHint().width(), 0));
        settle(200);
        QAction* playbackItem = primary->actions().at(3);
        primary->setActiveAction(playbackItem);
        QTest::keyClick(primary, Qt::Key_Right);
        settle(400);
        grab(QString(each.suffix).replace(QStringLiteral(".png"), QStringLiteral("-menu.png")));
        QMenu* playback = playbackItem->menu();
        playback->hide();
        primary->hide();
        settle(200);
    }
}
