// The player screen's transitions on the virtual animation clock: the side
// panel moving in and out with the video and the bar following, the tabs, the full-screen chrome, the toast and
// the loading badge; the control bar's symbol swaps and bounces. The
// model's state is there at once; only the pictures move.
#include "AnimationClock.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/BarButton.h"
#include "PlayerScreen/ControlBar.h"
#include "PlayerScreen/LoadingBadge.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/SidePanel.h"
#include "PlayerScreen/ToastView.h"
#include "PlayerScreen/VideoArea.h"
#include "ScreenFixture.h"
#include "TaskOutcome.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/Symbols.h"

#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <QTest>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// How far apart two pictures of one size are: the mean difference of
// their pixels' channels.
double difference(const QImage& a, const QImage& b) {
    // One common format lets the channels be compared directly. Both pictures must have the same
    // size and not be empty, as the loops and the division go by the first one's size.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QColor p = left.pixelColor(x, y);
            const QColor q = right.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        }
    // Three channels to a pixel, so the result runs from 0 for equal pictures to 255 for black
    // against white, where each pixel adds 765.
    return sum / (3.0 * left.width() * left.height());
}

// Hosts the whole player screen with its animations on a clock the test moves by hand. That clock
// is separate from the fixture's own advance, which runs the model's timers, so a test can let a
// delay pass without moving a picture, or stop a move on an exact frame.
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
        // Direct children only, so that transitions inside the video area or the side panel are
        // not counted with the screen's own.
        return in.findChildren<PresenceTransition*>(Qt::FindDirectChildrenOnly);
    }
    AnimationClock animations;
    PlayerScreen* screen = nullptr;
};

TEST_F(PlayerMotionTest, TheSidePanelMovesOutToTheTrailingEdgeAndBackIn) {
    makeScreen();
    SidePanel& panel = screen->sidePanel();
    // Taken at rest, to show at the end that the panel comes back to exactly this place.
    const QRect place = panel.geometry();
    // Nothing is settled or advanced before the checks that follow: the panel is hidden, and its
    // transition exists, as soon as the model's setter returns.
    model->setShowPanel(false);
    EXPECT_FALSE(panel.isVisible()) << "the layout has changed when the move starts";
    PresenceTransition* going = PresenceTransition::of(panel);
    ASSERT_NE(going, nullptr);
    EXPECT_FALSE(going->inserting());
    // Presence runs from 1, fully there, to 0, gone, so at half the time it must be above 0 but
    // already well down.
    animations.advance(Motion::quick().duration / 2);
    EXPECT_GT(going->presence(), 0);
    EXPECT_LT(going->presence(), 0.6) << "a spring is past half-way at half its time";

    model->setShowPanel(true);
    EXPECT_TRUE(panel.isVisible());
    PresenceTransition* coming = PresenceTransition::of(panel);
    ASSERT_NE(coming, nullptr);
    EXPECT_TRUE(coming->inserting());
    // Read before any frame has passed: a transition started afresh would stand at 0 here.
    EXPECT_GT(coming->presence(), 0) << "it turns back from where it was";
    animations.advance(1s);
    settle(0);
    EXPECT_TRUE(overlays(*screen).isEmpty());
    EXPECT_EQ(panel.graphicsEffect(), nullptr);
    EXPECT_EQ(panel.geometry(), place);
}

// The video and the bar narrow and widen with the panel: the main
// column's trailing edge is where the panel's picture is, at every frame;
// a change part-way turns both round together. Under Reduce Motion the
// column takes its width at once and the panel only fades.
TEST_F(PlayerMotionTest, TheVideoAndTheBarFollowThePanelOnTheQuickSpring) {
    makeScreen();
    const int width = screen->width();
    // The column gives up the panel's width and one pixel more; the assertion below pins this
    // before anything moves.
    const int panelWidth = SidePanel::panelWidth + 1;
    VideoArea& video = screen->videoArea();
    ASSERT_EQ(video.width(), width - panelWidth);
    // The timeline and the control bar, under the video.
    const auto barWidth = [this] { return screen->chrome().width(); };
    // The screen at rest, kept for comparing the panel's tab bar with the moving picture further
    // down.
    const QImage rest = screen->grab().toImage();

    model->setShowPanel(false);
    EXPECT_EQ(video.width(), width - panelWidth) << "the column starts where it was";
    PresenceTransition* going = PresenceTransition::of(screen->sidePanel());
    ASSERT_NE(going, nullptr);
    animations.advance(48ms);
    const double share = screen->panelShare();
    // The share falls from 1 to 0 as the panel goes, so it is one minus the spring's progress
    // after 0.048 s.
    EXPECT_NEAR(share, 1 - Motion::springStep(0.22, 0.85, 0.048), 0.04);
    EXPECT_NEAR(going->presence(), share, 1e-9) << "the panel and the column move together";
    const int middle = video.width();
    EXPECT_GT(middle, width - panelWidth);
    EXPECT_LT(middle, width);
    EXPECT_EQ(barWidth(), middle) << "the bar goes with the video";
    // The panel's picture begins where the column ends.
    EXPECT_NEAR(width - panelWidth * going->presence(), middle, 1);

    model->setShowPanel(true);
    EXPECT_EQ(video.width(), middle) << "no jump when it turns round";
    // One more frame shows that the column really has turned round and is narrowing again.
    animations.advance(16ms);
    EXPECT_LT(video.width(), middle);
    // The panel's picture is drawn where the column ends: its tab bar is
    // there, not the bare screen.
    const QRect top(0, 0, 120, 40);
    // A corner of the panel, starting one pixel past the column's edge wherever that edge is at
    // this frame. The copy below takes the same corner from the picture at rest.
    const QImage drawn = screen->grab(top.translated(video.width() + 1, 0)).toImage();
    const QImage tabs = rest.copy(top.translated(width - panelWidth + 1, 0));
    QImage bare(tabs.size(), tabs.format());
    // Plain window colour is the yardstick: if the drawn corner is 30 away from it, it must be
    // less than 10 away from the tab bar.
    bare.fill(screen->palette().color(QPalette::Window));
    EXPECT_LT(difference(drawn, tabs), difference(drawn, bare) / 3);
    animations.advance(1s);
    EXPECT_EQ(video.width(), width - panelWidth);
    EXPECT_EQ(barWidth(), width - panelWidth);

    // Made too narrow for the panel: the column takes the whole width at
    // once, as there is no room for the bar beside the going panel.
    window->resize(900, 700);
    settle(0);
    // The setting to show the panel is still on; only the room is lacking. That is why widening
    // the window further down brings the panel back without another call.
    EXPECT_FALSE(model->panelFits());
    EXPECT_EQ(video.width(), screen->width());
    EXPECT_NE(PresenceTransition::of(screen->sidePanel()), nullptr) << "the panel still slides out";
    // Lets the panel finish leaving, so that the return starts from a column at full width.
    animations.advance(1s);
    window->resize(1200, 700);
    settle(0);
    EXPECT_EQ(video.width(), width) << "widened, it glides back from where it is";
    animations.advance(48ms);
    EXPECT_LT(video.width(), width);
    EXPECT_GT(video.width(), width - panelWidth);
    animations.advance(1s);
    EXPECT_EQ(video.width(), width - panelWidth);

    // Changed while the screen is already up, so the setting has to be asked for at each change
    // and not remembered from the start.
    env->reduceMotion = [] { return true; };
    model->setShowPanel(false);
    EXPECT_EQ(video.width(), width) << "under Reduce Motion at once";
    PresenceTransition* fading = PresenceTransition::of(screen->sidePanel());
    ASSERT_NE(fading, nullptr);
    EXPECT_TRUE(fading->change().fades);
    EXPECT_FALSE(fading->change().edge.has_value()) << "a cross-fade, not a move";
    animations.advance(1s);
    model->setShowPanel(true);
    // Checked without advancing the clock: the column gives way at once in this direction too.
    EXPECT_EQ(video.width(), width - panelWidth);
}

TEST_F(PlayerMotionTest, ATabChangeFadesTheOldViewAndSlidesTheNewOneIn) {
    makeScreen();
    SidePanel& panel = screen->sidePanel();
    // The widget that holds the tabs' views, and the direct parent of the transitions counted
    // below. It is taken before the change and must hold the new view as well.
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
    // Ends whatever going full screen started, so that the fade below is the only one running.
    animations.advance(1s);
    QWidget& chrome = screen->chrome();
    ASSERT_TRUE(chrome.isVisible());
    fake->play(1);
    // Playback has to have reached the model before the countdown to hiding begins.
    ASSERT_TRUE(waitUntil([&] { return model->isPlaying(); }));
    // Starts the countdown again. The advance after it moves the model's timers and not the
    // animations, so the fade is still at its beginning when it is picked up.
    model->pokeChrome();
    advance(PlayerModel::chromeHideDelay + 100ms);
    ASSERT_FALSE(model->chromeVisible());
    settle(0);
    EXPECT_FALSE(chrome.isVisible());
    PresenceTransition* going = PresenceTransition::of(chrome);
    ASSERT_NE(going, nullptr);
    // Half of 0.3 s, where ease-in-out has covered half the way. The 200 ms after it make 350 in
    // all, past the end.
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
    // Half of 0.18 s, so the same half-way value is expected although the fade is shorter.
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
    // Lets the first toast finish coming in; its own transition would otherwise blur the count of
    // two below.
    animations.advance(1s);
    settle(0);
    int undone = 0;
    model->show(QStringLiteral("Second"), [&] { ++undone; });
    // One view serves both toasts: it carries the new text at once, and the old toast goes on only
    // as a picture.
    EXPECT_EQ(toast.text(), QStringLiteral("Second"));
    const QList<PresenceTransition*> running = overlays(area);
    ASSERT_EQ(running.size(), 2) << "the first toast going, the second coming";
    // The Undo link works while the toast still comes in.
    QTest::mouseClick(toast.undoButton(), Qt::LeftButton);
    // The click runs the callback exactly once and puts the toast away while its entry is still
    // playing.
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(toast.isVisible());
    animations.advance(1s);
    settle(0);
    EXPECT_TRUE(overlays(area).isEmpty());
    // An effect left behind would go on changing how the live widgets are drawn after the move is
    // over.
    EXPECT_EQ(toast.graphicsEffect(), nullptr);
    EXPECT_EQ(toast.undoButton()->graphicsEffect(), nullptr);
}

TEST_F(PlayerMotionTest, NothingPlaysWhileTheScreenIsHidden) {
    makeScreen();
    window->hide();
    // The changes are made after the window is hidden, so they must take effect without starting a
    // transition.
    model->setShowPanel(false);
    model->show(QStringLiteral("Unseen"));
    EXPECT_TRUE(overlays(*screen).isEmpty());
    EXPECT_TRUE(overlays(screen->videoArea()).isEmpty());
}

// Hosts the control bar alone on the hand-moved animation clock. Its state is read from the symbol
// property, its motion from the button's progress values, and the picture itself from the pixels,
// as the numbers alone would not show that both symbols are drawn.
class BarMotionTest : public ScreenFixture {
protected:
    void makeBar() {
        bar = new ControlBar(*env);
        host(*bar, {1100, 60});
        animations.advance(1s);
    }
    BarButton& button(const QString& name) const {
        auto* found = find<BarButton>(*bar, name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return *found;
    }
    QString symbol(const QString& name) const {
        return button(name).property(symbolProperty).toString();
    }
    // How much ink the button's symbols put down: the darkening summed over
    // its pixels.
    static double inkMass(QWidget& view) {
        const QImage picture = view.grab().toImage();
        // The corner pixel stands for the background, so a symbol must not reach into it.
        const int ground = picture.pixelColor(0, 0).lightness();
        double mass = 0;
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                mass += std::abs(picture.pixelColor(x, y).lightness() - ground);
        // A pixel 100 darker than the ground adds 100, and 50 when half faded, so the sum reflects
        // opacity as well as size; the width below tells size alone.
        return mass;
    }
    // How many pixel columns of the button carry ink: the drawn symbols'
    // width.
    static int inkWidth(QWidget& view) {
        const QImage picture = view.grab().toImage();
        const QColor ground = picture.pixelColor(0, 0);
        int columns = 0;
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                // The threshold leaves out faint edges. The break counts a column once, however
                // many of its pixels are dark.
                if (std::abs(c.lightness() - ground.lightness()) > 40) {
                    ++columns;
                    break;
                }
            }
        return columns;
    }
    AnimationClock animations;
    ControlBar* bar = nullptr;
};

TEST_F(BarMotionTest, StateSymbolsSwapOnTheirSpringAndTurnRoundFromWhereTheyAre) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    // Gives the bookmark case a spot to work on: the first flip adds a bookmark here and the
    // second finds it again.
    model->seek(10);
    makeBar();
    // Each flip is called twice and has to undo itself, as the test expects the first symbol back
    // after the second call.
    struct Case {
        const char* name;
        std::function<void()> flip;
    };
    const std::vector<Case> cases = {
        {"mute", [&] { model->toggleMute(); }},
        {"fullScreen", [&] { model->setIsFullScreen(!model->isFullScreen()); }},
        {"bookmark",
         [&] {
             if (const auto here = model->bookmarkHere())
                 model->deleteBookmark(*here);
             else
                 model->addBookmark();
         }},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        BarButton& swapping = button(name);
        const QString before = symbol(name);
        c.flip();
        settle(0);
        EXPECT_NE(symbol(name), before) << c.name << ": the new symbol is there when it starts";
        // The progress is 0 while the old symbol still fills the button and 1 when the new one has
        // taken its place.
        EXPECT_EQ(swapping.replaced(), 0) << c.name;
        animations.advance(60ms);
        const double partWay = swapping.replaced();
        EXPECT_NEAR(partWay, Motion::springStep(0.2, 0.85, 0.06), 0.02)
            << c.name << ": a spring of 0.2 s, not the shared quick one";
        c.flip();
        settle(0);
        EXPECT_EQ(symbol(name), before) << c.name;
        // Turning round swaps the roles of the two symbols: had the new one been 0.6 in, the way
        // back would start at 0.4, the same picture seen from the other side.
        EXPECT_NEAR(swapping.replaced(), 1 - partWay, 1e-9) << c.name << ": no jump";
        animations.advance(1s);
        EXPECT_EQ(swapping.replaced(), 1) << c.name;
    }
}

TEST_F(BarMotionTest, TheOldSymbolShrinksAsTheNewGrowsUnlessMotionIsReduced) {
    makeBar();
    BarButton& mute = button(QStringLiteral("mute"));
    struct Case {
        bool reduce;
        std::chrono::milliseconds halfWay;
    };
    // The time at which each kind of change is about half done: 48 ms on the spring, 90 ms in the
    // 0.18 s fade. The bounds of 0.4 and 0.6 below check this before the pictures are compared.
    for (const Case c : {Case{false, 48ms}, Case{true, 90ms}}) {
        env->reduceMotion = [reduce = c.reduce] { return reduce; };
        const int before = inkWidth(mute);
        const double massBefore = inkMass(mute);
        // Without a symbol of some width the comparisons further down would prove nothing.
        ASSERT_GT(before, 6) << "the symbol is drawn";
        // Toggled once in each pass and never back, so the second pass starts from the symbol the
        // first one ended with.
        model->toggleMute();
        settle(0);
        animations.advance(c.halfWay);
        ASSERT_GT(mute.replaced(), 0.4) << c.reduce;
        ASSERT_LT(mute.replaced(), 0.6) << c.reduce;
        const int halfWay = inkWidth(mute);
        const double massHalfWay = inkMass(mute);
        animations.advance(1s);
        EXPECT_EQ(mute.replaced(), 1);
        const int after = inkWidth(mute);
        const double massAfter = inkMass(mute);
        // With widths of 20 and 24 the cross-fade must stay at 23 or more, while the spring must
        // bring both symbols below 18.
        if (c.reduce) {
            EXPECT_GE(halfWay, std::max(before, after) - 1) << "a cross-fade at full size";
            // Half of each, where one alone would leave half of its own.
            EXPECT_GT(massHalfWay, (massBefore + massAfter) / 2 * 0.65) << "both drawn";
        } else {
            EXPECT_LT(halfWay, std::min(before, after) - 2) << "both symbols smaller half-way";
            // Width alone would also pass with one small symbol drawn; the ink has to reach a fair
            // part of the lighter symbol's.
            EXPECT_GT(massHalfWay, std::min(massBefore, massAfter) * 0.4) << "both drawn";
        }
    }
}

TEST_F(BarMotionTest, AToggleBouncesInPlaceAndABounceOnABounceGoesOnFromWhereItIs) {
    makeBar();
    BarButton& skip = button(QStringLiteral("sponsorSkip"));
    // The place and icon size at rest, because the bounce may scale only the drawing; a change in
    // either would push the neighbouring buttons about.
    const QRect place = skip.geometry();
    const QSize icon = skip.iconSize();
    model->setSponsorSkip(!model->sponsorSkip());
    EXPECT_EQ(skip.isChecked(), model->sponsorSkip()) << "set when the bounce starts";
    EXPECT_TRUE(skip.isBouncing());
    // The bounce is already running but no frame has passed, so the scale has not left 1.
    EXPECT_DOUBLE_EQ(skip.bounceScale(), 1);
    animations.advance(64ms); // about the bouncy spring's peak
    EXPECT_NEAR(skip.bounceScale(), 1.2, 0.01);
    EXPECT_EQ(skip.geometry(), place) << "the bar keeps its layout";
    EXPECT_EQ(skip.iconSize(), icon);

    const double swollen = skip.bounceScale();
    // The second toggle comes at the peak. Starting over from 1 would make the symbol jump, so the
    // new bounce must take up the current scale, and it is still swollen 32 ms later.
    model->setSponsorSkip(!model->sponsorSkip());
    EXPECT_NEAR(skip.bounceScale(), swollen, 1e-9) << "no jump";
    animations.advance(32ms);
    EXPECT_GT(skip.bounceScale(), 1.05);
    animations.advance(2s);
    EXPECT_FALSE(skip.isBouncing());
    EXPECT_DOUBLE_EQ(skip.bounceScale(), 1);

    // Under Reduce Motion it dims and comes back, at its size.
    env->reduceMotion = [] { return true; };
    // A different toggle, one that has not bounced yet in this test, so nothing is carried over
    // from the spring above.
    model->setListenMode(!model->listenMode());
    BarButton& listen = button(QStringLiteral("listenMode"));
    // One fade's length brings the button to its dimmest, half opacity; the second after it covers
    // the way back to 1.
    animations.advance(Motion::fade().duration);
    EXPECT_NEAR(listen.bounceOpacity(), 0.5, 0.02);
    EXPECT_DOUBLE_EQ(listen.bounceScale(), 1);
    animations.advance(1s);
    EXPECT_DOUBLE_EQ(listen.bounceOpacity(), 1);
}

} // namespace
} // namespace orvane::testing
