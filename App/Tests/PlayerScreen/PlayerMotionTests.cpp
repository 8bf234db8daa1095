// The player screen's transitions on the virtual animation clock: the side
// panel moving in and out, the tabs, the full-screen chrome, the toast and
// the loading badge. The model's state is there at once; only the pictures
// on the overlays move.
#include "AnimationClock.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/LoadingBadge.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/SidePanel.h"
#include "PlayerScreen/ToastView.h"
#include "PlayerScreen/VideoArea.h"
#include "ScreenFixture.h"
#include "TaskOutcome.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"

#include <QPushButton>
#include <QTest>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

class PlayerMotionTest : public ScreenFixture {
protected:
    PlayerScreen& makeScreen() {
        open(video(QStringLiteral("aaaaaaaaaaa")));
        screen = new PlayerScreen(*env, nullptr, engine.get());
        host(*screen, {1200, 700});
        animations.advance(1s); // whatever the first showing started
        return *screen;
    }
    QList<PresenceTransition*> overlays(QWidget& in) const {
        return in.findChildren<PresenceTransition*>(Qt::FindDirectChildrenOnly);
    }
    AnimationClock animations;
    PlayerScreen* screen = nullptr;
};

TEST_F(PlayerMotionTest, TheSidePanelMovesOutToTheTrailingEdgeAndBackIn) {
    makeScreen();
    SidePanel& panel = screen->sidePanel();
    const QRect place = panel.geometry();
    model->setShowPanel(false);
    EXPECT_FALSE(panel.isVisible()) << "the layout has changed when the move starts";
    PresenceTransition* going = PresenceTransition::of(panel);
    ASSERT_NE(going, nullptr);
    EXPECT_FALSE(going->inserting());
    animations.advance(Motion::quick().duration / 2);
    EXPECT_GT(going->presence(), 0);
    EXPECT_LT(going->presence(), 0.6) << "a spring is past half-way at half its time";

    model->setShowPanel(true);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), place);
    PresenceTransition* coming = PresenceTransition::of(panel);
    ASSERT_NE(coming, nullptr);
    EXPECT_TRUE(coming->inserting());
    EXPECT_GT(coming->presence(), 0) << "it turns back from where it was";
    animations.advance(1s);
    settle(0);
    EXPECT_TRUE(overlays(*screen).isEmpty());
    EXPECT_EQ(panel.graphicsEffect(), nullptr);
}

TEST_F(PlayerMotionTest, ATabChangeFadesTheOldViewAndSlidesTheNewOneIn) {
    makeScreen();
    SidePanel& panel = screen->sidePanel();
    QWidget* area = panel.currentView()->parentWidget();
    model->setPanel(PlayerPanel::notes);
    ASSERT_EQ(panel.currentView()->objectName(), QStringLiteral("notesPanel"));
    EXPECT_EQ(panel.currentView()->geometry(), area->rect()) << "the live view is in place";
    QList<PresenceTransition*> running = overlays(*area);
    ASSERT_EQ(running.size(), 2) << "the old tab going, the new one coming";
    animations.advance(1s);
    settle(0);
    EXPECT_TRUE(overlays(*area).isEmpty());
}

TEST_F(PlayerMotionTest, TheFullScreenChromeFadesOverThreeTenthsOfASecond) {
    makeScreen();
    model->setIsFullScreen(true);
    settle();
    animations.advance(1s);
    QWidget& chrome = screen->chrome();
    ASSERT_TRUE(chrome.isVisible());
    fake->play(1);
    ASSERT_TRUE(waitUntil([&] { return model->isPlaying(); }));
    model->pokeChrome();
    advance(PlayerModel::chromeHideDelay + 100ms);
    ASSERT_FALSE(model->chromeVisible());
    settle(0);
    EXPECT_FALSE(chrome.isVisible());
    PresenceTransition* going = PresenceTransition::of(chrome);
    ASSERT_NE(going, nullptr);
    animations.advance(150ms);
    EXPECT_NEAR(going->presence(), 0.5, 0.07) << "ease-in-out over 0.3 s";
    animations.advance(200ms);
    settle(0);
    EXPECT_EQ(PresenceTransition::of(chrome), nullptr);

    // Under Reduce Motion the same fade, in 0.18 s.
    env->reduceMotion = [] { return true; };
    model->pokeChrome();
    settle(0);
    ASSERT_TRUE(chrome.isVisible());
    PresenceTransition* coming = PresenceTransition::of(chrome);
    ASSERT_NE(coming, nullptr);
    animations.advance(90ms);
    EXPECT_NEAR(coming->presence(), 0.5, 0.07);
}

TEST_F(PlayerMotionTest, AReplacedToastShrinksAwayWhileTheNewOneComesFromTheTop) {
    makeScreen();
    ToastView& toast = screen->videoArea().toast();
    QWidget& area = screen->videoArea();
    model->show(QStringLiteral("First"));
    EXPECT_TRUE(toast.isVisible());
    ASSERT_NE(PresenceTransition::of(toast), nullptr);
    animations.advance(1s);
    settle(0);
    int undone = 0;
    model->show(QStringLiteral("Second"), [&] { ++undone; });
    EXPECT_EQ(toast.text(), QStringLiteral("Second"));
    const QList<PresenceTransition*> running = overlays(area);
    ASSERT_EQ(running.size(), 2) << "the first toast going, the second coming";
    // The Undo link works while the toast still comes in.
    QTest::mouseClick(toast.undoButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(toast.isVisible());
    animations.advance(1s);
    settle(0);
    EXPECT_TRUE(overlays(area).isEmpty());
    EXPECT_EQ(toast.graphicsEffect(), nullptr);
    EXPECT_EQ(toast.undoButton()->graphicsEffect(), nullptr);
}

TEST_F(PlayerMotionTest, NothingPlaysWhileTheScreenIsHidden) {
    makeScreen();
    window->hide();
    model->setShowPanel(false);
    model->show(QStringLiteral("Unseen"));
    EXPECT_TRUE(overlays(*screen).isEmpty());
    EXPECT_TRUE(overlays(screen->videoArea()).isEmpty());
}

} // namespace
} // namespace orvane::testing
