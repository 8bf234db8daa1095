/*
 * Drives the real main window in full screen with a playing video and checks when its controls and
 * the pointer over the video disappear and return. SetUp reaches that state, then each test moves
 * time with advance(), sends mouse moves and reads the result from the model and from the video
 * area's cursor. settle() runs between a change and its check so that queued work is done first.
 */
#include "Shell/MainWindow.h"
#include "ShellFixture.h"

#include <QMouseEvent>
#include <QTest>
#include <QWindow>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

class Chrome : public orvane::testing::ShellFixture {
protected:
    void SetUp() override {
        orvane::testing::ShellFixture::SetUp();
        makeApp().showMainWindow();
        window = app->mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        playStored(QStringLiteral("iiiiiiiiiii"), 600);
        model->setMode(AppMode::player);
        window->showFullScreen();
        settle();
        // Hiding depends on both conditions. A fatal failure in SetUp skips the test body, so no
        // test runs against a paused or windowed player.
        ASSERT_TRUE(model->isFullScreen());
        ASSERT_TRUE(model->isPlaying());
    }
    // Whether the pointer shows blank over the video area.
    bool blankOverTheVideo() const {
        // A helper that returns a value can't use ASSERT, so a missing video area is recorded by
        // EXPECT and the null check prevents the dereference.
        auto* video = window->findChild<QWidget*>(QStringLiteral("videoArea"));
        EXPECT_TRUE(video);
        return video && video->cursor().shape() == Qt::BlankCursor;
    }
    // Sends the move to the native window and not to a widget. The position is the same on each
    // call, so a repeated move at one spot has to count as activity.
    void moveMouse() {
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &move);
    }
    MainWindow* window = nullptr;
};

} // namespace

TEST_F(Chrome, HidesTwoAndAHalfSecondsAfterTheLastActivityWhilePlaying) {
    EXPECT_TRUE(model->chromeVisible());
    // 2400 ms is just short of the 2500 ms limit; the next 200 ms make 2600 and pass it.
    advance(2400ms);
    EXPECT_TRUE(model->chromeVisible());
    advance(200ms);
    EXPECT_FALSE(model->chromeVisible());
    EXPECT_TRUE(blankOverTheVideo());
    // Only over the video: other windows of the application (and the rest of
    // this one) keep their pointer.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_NE(window->cursor().shape(), Qt::BlankCursor);

    moveMouse(); // arrives without the widgets' mouse tracking
    settle(0);
    EXPECT_TRUE(model->chromeVisible());
    EXPECT_FALSE(blankOverTheVideo()) << "the pointer is back";
    advance(2000ms);
    moveMouse();
    settle(0);
    // Now 4000 ms after the first move but only 2000 after the second; the last 600 make 2600 and
    // hide it.
    advance(2000ms);
    EXPECT_TRUE(model->chromeVisible()) << "each move restarts the timer";
    advance(600ms);
    EXPECT_FALSE(model->chromeVisible());
}

TEST_F(Chrome, StaysWhilePausedOrWhileThePointerRestsOnIt) {
    model->setPointerOnChrome(true);
    advance(5000ms);
    EXPECT_TRUE(model->chromeVisible());
    // The pointer leaves before the pause, so the second wait tests pausing alone.
    model->setPointerOnChrome(false);
    model->togglePlay(); // pauses
    settle(0);
    advance(5000ms);
    EXPECT_TRUE(model->chromeVisible());
}

TEST_F(Chrome, LeavingFullScreenShowsItAndStopsWatchingTheMouse) {
    advance(3000ms);
    ASSERT_FALSE(model->chromeVisible());
    window->showNormal();
    settle();
    EXPECT_FALSE(model->isFullScreen());
    EXPECT_TRUE(model->chromeVisible());
    EXPECT_FALSE(blankOverTheVideo());
    // If moves were still watched, this one would start the timer again and 3000 ms would be
    // enough to hide the controls.
    moveMouse();
    advance(3000ms);
    EXPECT_TRUE(model->chromeVisible());
}
