#include "Shell/MainWindow.h"
#include "ShellFixture.h"
#include "Tavrel/TitlebarStrip.h"

#include <QLabel>
#include <QMenuBar>
#include <QTest>

using namespace orvane;

TEST(MainWindowGeometry, DefaultSizeWithinTheScreen) {
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {{0, 0, 1600, 1000}, {80, 60, 1440, 880}},
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {{0, 0, 800, 500}, {-50, -50, 900, 600}}, // never below the minimum
        {{1920, 0, 1920, 1080}, {2160, 100, 1440, 880}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::defaultGeometry(c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
}

class MainWindowSeams : public orvane::testing::ShellFixture {};

TEST_F(MainWindowSeams, StripBelowTheMenusContentBelowTheStripAndTheFrameKept) {
    FixedDesktopSettings settings;
    QRect frame;
    {
        MainWindow window(*defaults, settings);
        EXPECT_EQ(window.objectName(), QStringLiteral("main"));
        auto* content = new QLabel(QStringLiteral("content"));
        window.setContent(content);
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.content(), content);
        EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("main.placeholder")).isEmpty());
        EXPECT_LE(window.menuBar()->geometry().bottom(),
                  window.titlebarStrip()->mapTo(&window, QPoint()).y());
        EXPECT_GT(content->mapTo(&window, QPoint()).y(),
                  window.titlebarStrip()->mapTo(&window, QPoint()).y());
        EXPECT_GE(window.centralWidget()->minimumSize().width(), 900);
        EXPECT_GE(window.centralWidget()->minimumSize().height(), 600);
        EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
        window.setGeometry(30, 40, 1000, 700);
        QTest::qWait(20);
        frame = window.geometry();
        window.close();
    }
    MainWindow again(*defaults, settings);
    EXPECT_EQ(again.geometry(), frame) << "the frame is kept across runs";
}
