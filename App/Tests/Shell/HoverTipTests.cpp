// Hover tips on virtual time: the delay, leaving, re-entering, empty and
// changed texts, forced tips and the tip's side near the right edge.
#include "ContentFixture.h"
#include "Shell/HoverTip.h"
#include "Shell/HoverTipDebug.h"

#include <QEnterEvent>
#include <QPushButton>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Puts one button on each half of an 800 px window: the left one is centred at x = 80, the right
// one at 720, either side of the middle at 400. At y = 200 both leave room above for a tip. Tips
// get the fixture's clock, so a wait passes through advance().
class HoverTipTest : public ContentFixture {
protected:
    HoverTipTest() {
        window->resize(800, 400);
        left = new QPushButton(QStringLiteral("Left"), window.get());
        left->setGeometry(40, 200, 80, 30);
        right = new QPushButton(QStringLiteral("Right"), window.get());
        right->setGeometry(680, 200, 80, 30);
        window->show();
        settle();
    }
    // The forced text sits in a shared object that outlives the fixture. Lifting it here keeps a
    // test that stops at a failed ASSERT, or ends with a text still forced, from passing it on to
    // the next one.
    ~HoverTipTest() override { HoverTipDebug::shared().setForced(std::nullopt); }

    // Sends the event straight to the control, so the real pointer plays no part. QEnterEvent
    // wants the same point three times: in the control's, the window's and the screen's
    // coordinates.
    void enter(QWidget* control) {
        QEnterEvent event(QPointF(5, 5), control->mapTo(window.get(), QPointF(5, 5)),
                          control->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(control, &event);
        settle(0);
    }
    void leave(QWidget* control) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(control, &event);
        settle(0);
    }

    QPushButton* left = nullptr;
    QPushButton* right = nullptr;
};

TEST_F(HoverTipTest, ShowsAfterTheDelayAndHidesOnLeave) {
    HoverTip& tip = HoverTip::attach(*left, QStringLiteral("Dismiss"), clock);
    enter(left);
    // The two steps pin the delay from both sides: nothing at 649 ms, the tip at 650.
    advance(649ms);
    EXPECT_FALSE(tip.isTipVisible());
    advance(1ms);
    ASSERT_TRUE(tip.isTipVisible());
    QWidget* bubble = tip.tipWidget();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->parentWidget(), window.get()) << "drawn in the window, above everything";
    EXPECT_TRUE(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The bubble is a child of the window, so its geometry is in window coordinates; the control's
    // corner is mapped to the same system before the two are compared.
    const QRect control(left->mapTo(window.get(), QPoint(0, 0)), left->size());
    EXPECT_LT(bubble->geometry().bottom(), control.top()) << "above the control";
    EXPECT_EQ(left->accessibleDescription(), QStringLiteral("Dismiss"));
    leave(left);
    EXPECT_FALSE(tip.isTipVisible());
    EXPECT_EQ(tip.tipWidget(), nullptr);
}

TEST_F(HoverTipTest, LeavingEarlyShowsNothingAndReEnteringRestartsTheDelay) {
    HoverTip& tip = HoverTip::attach(*left, QStringLiteral("Dismiss"), clock);
    enter(left);
    advance(400ms);
    leave(left);
    advance(1s);
    EXPECT_FALSE(tip.isTipVisible()) << "the pending wait was cancelled";
    enter(left);
    advance(400ms);
    leave(left);
    enter(left);
    // Counted from the first of these two entries, 800 ms would be past the 650 ms delay; counted
    // from the second it is 400. The 250 ms below then make exactly 650.
    advance(400ms);
    EXPECT_FALSE(tip.isTipVisible()) << "a re-entry waits the whole delay again";
    advance(250ms);
    EXPECT_TRUE(tip.isTipVisible());
}

TEST_F(HoverTipTest, EmptyTextNeverShowsEvenForced) {
    HoverTip& tip = HoverTip::attach(*left, QString(), clock);
    enter(left);
    advance(1s);
    EXPECT_FALSE(tip.isTipVisible());
    // An empty QString is still a forced text and equals the tip's own, whereas std::nullopt lifts
    // the forcing. The texts match here, so it is the emptiness that has to keep the tip hidden.
    HoverTipDebug::shared().setForced(QString());
    EXPECT_FALSE(tip.isTipVisible());
    EXPECT_EQ(tip.tipWidget(), nullptr);
}

TEST_F(HoverTipTest, ChangingTheTextHidesTheTipUntilTheNextHover) {
    HoverTip& tip = HoverTip::attach(*left, QStringLiteral("Play"), clock);
    enter(left);
    advance(650ms);
    ASSERT_TRUE(tip.isTipVisible());
    // A second attach() on the same control keeps its tip and swaps the text, so the reference
    // taken above stays valid.
    HoverTip::attach(*left, QStringLiteral("Pause"), clock);
    EXPECT_FALSE(tip.isTipVisible());
    EXPECT_EQ(&tip, HoverTip::of(*left)) << "one tip per control";
    leave(left);
    enter(left);
    advance(650ms);
    EXPECT_TRUE(tip.isTipVisible());
}

TEST_F(HoverTipTest, ForcedTextShowsEveryMatchingTipAtOnceAndRaisesIt) {
    HoverTip& a = HoverTip::attach(*left, QStringLiteral("Dismiss"), clock);
    HoverTip& b = HoverTip::attach(*right, QStringLiteral("Dismiss"), clock);
    HoverTip& other = HoverTip::attach(*right, QStringLiteral("Dismiss"), clock);
    EXPECT_EQ(&b, &other);
    auto* third = new QPushButton(QStringLiteral("Other"), window.get());
    third->setGeometry(300, 200, 80, 30);
    // A child added after its parent was shown stays hidden until it is shown itself.
    third->show();
    HoverTip& c = HoverTip::attach(*third, QStringLiteral("Something else"), clock);
    HoverTipDebug::shared().setForced(QStringLiteral("Dismiss"));
    EXPECT_TRUE(a.isTipVisible());
    EXPECT_TRUE(b.isTipVisible());
    EXPECT_FALSE(c.isTipVisible());
    ASSERT_NE(a.tipWidget(), nullptr);
    // Raising a widget moves it to the end of its parent's child list, so the last child is the
    // topmost one.
    EXPECT_EQ(window->children().last(), b.tipWidget()) << "the last tip raised is on top";
    HoverTipDebug::shared().setForced(std::nullopt);
    EXPECT_FALSE(a.isTipVisible());
    EXPECT_EQ(b.tipWidget(), nullptr);
}

TEST_F(HoverTipTest, TipOnTheRightHalfGrowsToTheLeft) {
    HoverTip& l = HoverTip::attach(*left, QStringLiteral("A long tip text that is wide"), clock);
    HoverTip& r = HoverTip::attach(*right, QStringLiteral("A long tip text that is wide"), clock);
    HoverTipDebug::shared().setForced(QStringLiteral("A long tip text that is wide"));
    const QRect leftTip = l.tipWidget()->geometry();
    const QRect rightTip = r.tipWidget()->geometry();
    // The tip has to be wider than the 80 px button, or matching right edges would say nothing
    // about the side it grows to.
    EXPECT_GT(rightTip.width(), right->width());
    // Aligned with the control's edge, shadow margin aside.
    EXPECT_NEAR(leftTip.left(), left->geometry().left(), 5);
    EXPECT_NEAR(rightTip.right(), right->geometry().right(), 5);
    EXPECT_LE(rightTip.right(), window->width()) << "not cut off by the window's edge";
}

TEST(HoverTipDebugTest, NotifiesOnlyRealChanges) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    auto& debug = HoverTipDebug::shared();
    int forced = 0;
    int timeline = 0;
    // The lambdas hold the local counters by reference while the sender is shared and outlives
    // them, so both connections must be cut before the test returns.
    auto a = QObject::connect(&debug, &HoverTipDebug::forcedChanged, [&] { ++forced; });
    auto b = QObject::connect(&debug, &HoverTipDebug::timelineHoverChanged, [&] { ++timeline; });
    // Setting "x" counts once, its repeat not at all and lifting it once more, which makes 2. The
    // same goes for 0.5 below.
    debug.setForced(QStringLiteral("x"));
    debug.setForced(QStringLiteral("x"));
    debug.setForced(std::nullopt);
    debug.setTimelineHover(0.5);
    debug.setTimelineHover(0.5);
    debug.setTimelineHover(std::nullopt);
    EXPECT_EQ(forced, 2);
    EXPECT_EQ(timeline, 2);
    QObject::disconnect(a);
    QObject::disconnect(b);
}

} // namespace
