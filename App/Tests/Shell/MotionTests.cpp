// The motion vocabulary: springs, Reduce Motion substitutes, stagger
// delays; and remote pictures with their placeholder.
#include "AnimationClock.h"
#include "ContentFixture.h"
#include "FixtureServer.h"
#include "Shell/ContentView.h"
#include "Shell/FadeInImage.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionRows.h"
#include "Shell/MotionValue.h"
#include "Shell/RollingNumber.h"
#include "Shell/TextStyles.h"
#include "TaskOutcome.h"

#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <cmath>
#include <numbers>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Both presets are read as easing curves over progress 0 to 1. The start may carry a rounding
// error of 1e-9, but the end must be exactly 1.
TEST(MotionTest, SpringsStartAtRestEndAtOneAndTheBouncyOneOvershoots) {
    for (const MotionAnimation* spring : {&Motion::quick(), &Motion::bouncy()}) {
        EXPECT_NEAR(spring->curve.valueForProgress(0), 0, 1e-9);
        EXPECT_EQ(spring->curve.valueForProgress(1), 1);
        EXPECT_GT(spring->duration, 150ms);
        EXPECT_LT(spring->duration, 800ms);
    }
    // The curve is sampled at 101 points in steps of 0.01. A spring with damping 0.7 overshoots by
    // exp(-0.7π / √(1 - 0.49)), about 0.046, so a peak near 1.046 falls between the two limits.
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, Motion::bouncy().curve.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.02) << "damping 0.7 overshoots";
    EXPECT_LT(peak, 1.1);
    EXPECT_GT(Motion::bouncy().duration, Motion::quick().duration);
}

TEST(MotionTest, ReduceMotionSubstitutesTheFadeAndACrossFade) {
    // With the flag true the spring is replaced outright, its curve as well as its duration. With
    // false it keeps its own duration.
    const MotionAnimation reduced = Motion::animation(Motion::quick(), true);
    EXPECT_EQ(reduced.duration, 180ms);
    EXPECT_EQ(reduced.curve.type(), QEasingCurve::InOutQuad);
    EXPECT_EQ(Motion::animation(Motion::quick(), false).duration, Motion::quick().duration);
    EXPECT_EQ(Motion::transition(Motion::Transition::fadeAndScale, true), Motion::Transition::fade);
    EXPECT_EQ(Motion::transition(Motion::Transition::moveFromTop, true), Motion::Transition::fade);
    EXPECT_EQ(Motion::transition(Motion::Transition::moveFromTop, false),
              Motion::Transition::moveFromTop);
}

TEST(MotionTest, StaggerDelays) {
    // The delay is 25 ms times the index, held between 0 and 300 ms. Index 11 gives 275 and index
    // 12 exactly 300; index 40 would give 1000 but stays at 300, and a negative index counts as 0.
    const std::pair<int, std::chrono::milliseconds> cases[] = {
        {0, 0ms}, {1, 25ms}, {4, 100ms}, {11, 275ms}, {12, 300ms}, {40, 300ms}, {-3, 0ms}};
    for (const auto& [index, delay] : cases)
        EXPECT_EQ(Motion::staggerDelay(index), delay) << "index " << index;
}

class MotionViewTest : public ContentFixture {};

// This test has no AnimationClock, so the fades run in real time and the end is waited for. Both
// labels have index 0, which means no stagger delay before they start.
TEST_F(MotionViewTest, StaggeredItemFadesInAndMovesOnlyWithoutReduceMotion) {
    window->resize(300, 300);
    auto* moving = new QLabel(QStringLiteral("one"), window.get());
    moving->move(10, 50);
    auto* still = new QLabel(QStringLiteral("two"), window.get());
    still->move(10, 100);
    Motion::staggeredAppear(*moving, 0, false);
    Motion::staggeredAppear(*still, 0, true);
    // The cast is unchecked: it relies on staggeredAppear having put a QGraphicsOpacityEffect on
    // the widget. The effect must also outlive the fade, because the wait below reads it until it
    // reaches 1.
    auto opacity = [](QWidget* w) {
        return static_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())->opacity();
    };
    // The opacity is already 0 before the window is shown, so an item is never seen at full
    // strength ahead of its fade.
    EXPECT_EQ(opacity(moving), 0);
    window->show();
    settle(0);
    EXPECT_EQ(moving->pos(), QPoint(10, 46)) << "starts 4 pixels up";
    EXPECT_EQ(still->pos(), QPoint(10, 100)) << "under Reduce Motion it only fades";
    ASSERT_TRUE(waitUntil([&] { return opacity(moving) == 1 && opacity(still) == 1; }, 3000));
    // The offset has run out: y goes from 46 back to the 50 the label had when staggeredAppear was
    // called.
    EXPECT_EQ(moving->pos(), QPoint(10, 50));
}

TEST_F(MotionViewTest, PageChangeUnderReduceMotionCrossFades) {
    // The lambda captures this variable by reference, so changing it later alters what the
    // existing view is told at its next page change.
    bool reduce = true;
    env->reduceMotion = [&] {
        return reduce;
    };
    auto* view = new ContentView(*env);
    host(*view);
    model->setMode(AppMode::player);
    // The overlay is looked up straight after setMode with no wait between, so the mode change
    // itself has to create it.
    auto* overlay = view->findChild<SnapshotTransition*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->kind(), Motion::Transition::fade);
    // The first overlay must be gone before the next mode change. Otherwise findChild could return
    // the old one and the second check would read the wrong kind.
    ASSERT_TRUE(waitUntil([&] { return view->findChild<SnapshotTransition*>() == nullptr; }, 3000))
        << "the overlay goes when done";
    reduce = false;
    model->setMode(AppMode::library);
    overlay = view->findChild<SnapshotTransition*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->kind(), Motion::Transition::fadeAndScale);
}

// The kinds of the vocabulary on the virtual animation clock.
class MotionClockTest : public ContentFixture {
protected:
    // The window has to be visible before a test animates in it, because a MotionValue on a hidden
    // widget jumps to its target. The clock is a member, so it already exists when this body runs.
    MotionClockTest() {
        window->resize(400, 300);
        window->show();
        settle(0);
    }
    // Tests move animation time with advance, so they can stop in the middle of a move and look at
    // the values there.
    AnimationClock clock;
};

TEST_F(MotionClockTest, ASpringMoveStartsWhereTheValueIsPassesTheMiddleAndEndsOnTarget) {
    double applied = 0;
    // A MotionValue is tied to a widget, starts at the given number and hands new values to the
    // callback. Keeping the last one in applied lets the test check that the callback and value()
    // agree.
    MotionValue value(*window, 0, [&](double v) { applied = v; });
    const MotionAnimation& spring = Motion::quick();
    value.animateTo(100, spring);
    EXPECT_EQ(value.value(), 0) << "nothing moves before the first frame";
    EXPECT_EQ(value.target(), 100) << "the target is the new state at once";
    const auto half = spring.duration / 2;
    clock.advance(half);
    // Half the duration is progress 0.5, so the value should be 100 times the curve at that point.
    // The check allows 6 units either way.
    const double expected = 100 * spring.curve.valueForProgress(0.5);
    EXPECT_NEAR(value.value(), expected, 100 * 0.06);
    EXPECT_GT(value.value(), 50) << "a spring covers most of the way early";
    EXPECT_EQ(applied, value.value());
    // Half the duration has already run, so another whole one goes well past the end. The value
    // must then rest on 100 exactly, not near it.
    clock.advance(spring.duration);
    EXPECT_FALSE(value.isRunning());
    EXPECT_EQ(value.value(), 100);
}

// Any response and damping is the spring itself, not a stand-in curve: on
// the animation clock the value follows the spring's own motion at every
// frame, and only the damping shapes the curve (the response sets its time).
TEST_F(MotionClockTest, EveryResponseAndDampingMovesAsThatSpring) {
    struct Case {
        double response;
        double damping;
    };
    // The pairs cover critical damping (1.0), almost no overshoot (0.93, about 0.0004) and a very
    // loose spring (0.3, about 0.37).
    const Case cases[] = {{0.22, 0.85}, {0.4, 1.0}, {0.3, 0.5}, {0.25, 0.6}, {0.12, 0.93},
                          {0.7, 0.3}};
    for (const auto& [response, damping] : cases) {
        SCOPED_TRACE(::testing::Message() << response << "/" << damping);
        const MotionAnimation spring = Motion::spring(response, damping);
        EXPECT_EQ(spring.duration, Motion::springSettling(response, damping));
        MotionValue value(*window, 0, [](double) {});
        // Moving from 0 to 1 makes the value directly comparable with springStep, which needs no
        // scaling.
        value.animateTo(1, spring);
        EXPECT_EQ(value.value(), 0);
        double peak = 0;
        // Here at is the total time advanced so far, which is what springStep takes once it is in
        // seconds. The loop stops short of the duration, since the end is checked separately for
        // exactly 1.
        for (auto at = 16ms; at < spring.duration; at += 16ms) {
            clock.advance(16ms);
            const double seconds = std::chrono::duration<double>(at).count();
            ASSERT_NEAR(value.value(), Motion::springStep(response, damping, seconds), 3e-3)
                << "at " << at.count() << " ms";
            peak = std::max(peak, value.value());
        }
        clock.advance(spring.duration);
        EXPECT_EQ(value.value(), 1);
        // The first overshoot of a damped spring, and none when critical.
        const double overshoot =
            damping >= 1 ? 0
                         : std::exp(-std::numbers::pi * damping / std::sqrt(1 - damping * damping));
        // Frames 16 ms apart can miss the very top of the overshoot, so the tolerance grows with
        // it. Damping 0.5 gives about 0.163, and 0.02 + 0.016 allows roughly 0.127 to 0.199.
        EXPECT_NEAR(peak - 1, overshoot, 0.02 + overshoot * 0.1);
    }
    // Progress 0.3 means 0.3 of each spring's own duration. Doubling the response from 0.3 to 0.6
    // therefore leaves the curve the same, while damping 0.6 instead of 0.5 changes it.
    EXPECT_EQ(Motion::spring(0.3, 0.5).curve.valueForProgress(0.3),
              Motion::spring(0.6, 0.5).curve.valueForProgress(0.3))
        << "the same damping, the same curve over its own time";
    EXPECT_NE(Motion::spring(0.3, 0.5).curve.valueForProgress(0.3),
              Motion::spring(0.3, 0.6).curve.valueForProgress(0.3));
}

TEST_F(MotionClockTest, AnInterruptedMoveGoesOnFromWhereItWas) {
    MotionValue value(*window, 0, [](double) {});
    value.animateTo(100, Motion::quick());
    clock.advance(60ms);
    const double reached = value.value();
    // These guards make sure that the move is interrupted midway. With the value still at 0 or
    // already at 100, the check for a jump would prove little.
    ASSERT_GT(reached, 5);
    ASSERT_LT(reached, 95);
    // The second animateTo takes over from the first on the same MotionValue. It starts from the
    // current value, so the way to go is reached + 100 units, downwards.
    value.animateTo(-100, Motion::quick());
    EXPECT_EQ(value.value(), reached) << "no jump when the next change comes";
    clock.advance(16ms);
    EXPECT_LT(value.value(), reached);
    EXPECT_GT(value.value(), reached - 30) << "it turns back from there, not from 100 or 0";
    clock.advance(1s);
    EXPECT_EQ(value.value(), -100);
}

// A rolling percentage in a label of the window, drawn left-aligned.
class RollingDigitsTest : public MotionClockTest {
protected:
    // Monospaced digits all have the same width, which columns() needs in order to cut the picture
    // by digit. The first roll must show 37 without any advance of the clock, because the tests
    // start from that number at rest.
    RollingDigitsTest() {
        label = new RollingLabel(window.get());
        label->setFont(withMonospacedDigits(label->font()));
        label->setGeometry(10, 10, 120, 30);
        label->show();
        label->roll(37, QStringLiteral("37%"), spring, false);
        settle(0);
    }
    // The picture of the columns from..to (in digits) of the label.
    QImage columns(double from, double to) const {
        // Positions are counted in digit widths from the left edge of the label. One pixel is
        // dropped on each side to keep out the smoothed edges of the neighbours: with digits 10
        // pixels wide, columns(1, 2) copies x 11 to 18.
        const double digit = QFontMetricsF(label->font()).horizontalAdvance(QLatin1Char('0'));
        const QImage whole = label->grab().toImage();
        const int left = static_cast<int>(std::ceil(from * digit)) + 1;
        const int right = static_cast<int>(std::floor(to * digit)) - 1;
        return whole.copy(left, 0, right - left, whole.height());
    }
    // Being a member with an initialiser, it is ready before the constructor body passes it to
    // roll.
    const MotionAnimation spring = Motion::spring(0.3, 0.85);
    RollingLabel* label = nullptr;
};

TEST_F(RollingDigitsTest, OnlyTheDigitThatChangesRollsAndTheTextIsNewAtOnce) {
    // These pictures are taken before the roll and compared pixel for pixel later, so a digit that
    // moved even slightly would show.
    const QImage tensAtRest = columns(0, 1);
    const QImage unitsAtRest = columns(1, 2);
    const QImage signAtRest = columns(2, 3);
    label->roll(38, QStringLiteral("38%"), spring, false);
    EXPECT_EQ(label->text(), QStringLiteral("38%")) << "the text is new when the roll starts";
    // The reference follows the label's own roll, so later reads see its present state. shown() is
    // the number as drawn, which trails behind the text: it is still 37 when the text already says
    // 38%.
    const NumberRoll& roll = label->numberRoll();
    EXPECT_EQ(roll.shown(), 37);
    clock.advance(40ms);
    EXPECT_GT(roll.shown(), 37.1);
    EXPECT_LT(roll.shown(), 37.9);
    EXPECT_EQ(columns(0, 1), tensAtRest) << "the 3 stays";
    EXPECT_EQ(columns(2, 3), signAtRest) << "the % stays";
    EXPECT_NE(columns(1, 2), unitsAtRest) << "the 7 turns to an 8";
    clock.advance(1s);
    EXPECT_FALSE(roll.isRunning());
    EXPECT_EQ(roll.shown(), 38);
}

TEST_F(RollingDigitsTest, ARollOnARollGoesOnFromWhereTheDigitsAre) {
    const NumberRoll& roll = label->numberRoll();
    label->roll(38, QStringLiteral("38%"), spring, false);
    clock.advance(48ms);
    const double reached = roll.shown();
    // Without this guard the second roll could begin from a plain 37, and the test would not show
    // that a fractional position is carried over.
    ASSERT_GT(reached, 37.1);
    label->roll(52, QStringLiteral("52%"), spring, false);
    EXPECT_EQ(roll.shown(), reached) << "no jump";
    clock.advance(16ms);
    EXPECT_GT(roll.shown(), reached);
    EXPECT_LT(roll.shown(), 52) << "through the numbers between";
    clock.advance(1s);
    EXPECT_EQ(roll.shown(), 52);
    EXPECT_EQ(label->text(), QStringLiteral("52%"));
}

TEST_F(RollingDigitsTest, UnderReduceMotionTheTextsCrossFadeAndAHiddenLabelJumps) {
    const QImage unitsAtRest = columns(1, 2);
    // Motion::animation swaps the spring for the fade, and the last argument makes roll blend the
    // old text into the new instead of turning digits. crossFade() goes from 0 to 1, so 90 of 180
    // ms gives 0.5.
    label->roll(38, QStringLiteral("38%"), Motion::animation(spring, true), true);
    const NumberRoll& roll = label->numberRoll();
    EXPECT_EQ(roll.crossFade(), 0);
    clock.advance(90ms);
    EXPECT_NEAR(roll.crossFade(), 0.5, 0.05) << "the fade of 0.18 s";
    EXPECT_NE(columns(1, 2), unitsAtRest);
    clock.advance(1s);
    EXPECT_EQ(roll.crossFade(), 1);

    label->hide();
    // Motion is allowed in this call, so only the hidden label can be the reason that no roll
    // starts.
    label->roll(40, QStringLiteral("40%"), spring, false);
    EXPECT_FALSE(roll.isRunning());
    EXPECT_EQ(roll.shown(), 40);
}

TEST_F(MotionClockTest, ReduceMotionGivesTheFadeAndAHiddenViewJumps) {
    MotionValue value(*window, 0, [](double) {});
    const MotionAnimation reduced = Motion::animation(Motion::bouncy(), true);
    value.animateTo(1, reduced);
    // The curve is symmetrical, so half the time is also half the way. The next 100 ms bring the
    // total to 190, past the end at 180.
    clock.advance(90ms);
    EXPECT_NEAR(value.value(), 0.5, 0.06) << "the ease-in-out of 0.18 s is half-way";
    clock.advance(100ms);
    EXPECT_EQ(value.value(), 1);

    // The parent window is visible here, so it is the state of the widget itself that decides.
    auto* hidden = new QWidget(window.get());
    hidden->hide();
    MotionValue still(*hidden, 0, [](double) {});
    still.animateTo(1, Motion::quick());
    EXPECT_EQ(still.value(), 1) << "a hidden view takes its new value at once";
    EXPECT_FALSE(still.isRunning());

    auto* shown = new QWidget(window.get());
    shown->show();
    MotionValue hiding(*shown, 0, [](double) {});
    hiding.animateTo(1, Motion::quick());
    clock.advance(30ms);
    // This value is already running when its widget is hidden. It is read right after hide() with
    // no advance of the clock, so the hiding itself has to finish it.
    shown->hide();
    EXPECT_EQ(hiding.value(), 1) << "hiding ends the animation on its target";
}

// The palette fills the label with one flat colour, so pixels of a grabbed window can be
// predicted. The parent owns the label, and the geometry is in the parent's coordinates.
QLabel* block(QWidget* parent, QColor colour, QRect geometry) {
    auto* view = new QLabel(parent);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    view->setGeometry(geometry);
    view->show();
    return view;
}

TEST_F(MotionClockTest, AViewFadesInWhileItIsAlreadyThere) {
    QLabel* view = block(window.get(), Qt::red, {100, 100, 100, 60});
    // The empty ViewChange asks for no scale and no edge, which leaves a plain fade. The presence
    // runs from 0 for absent to 1 for fully there.
    Motion::insert(*view, ViewChange{}, Motion::fade());
    EXPECT_TRUE(view->isVisible()) << "the change has happened when the animation starts";
    PresenceTransition* overlay = PresenceTransition::of(*view);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->presence(), 0);
    clock.advance(90ms);
    EXPECT_NEAR(overlay->presence(), 0.5, 0.06);
    // The point is the centre of the view: 100 + 50 and 100 + 30. Pure red has no green, so the
    // green found here comes from the window behind and shows how far the blend has got.
    const QColor middle = window->grab().toImage().pixelColor(150, 130);
    EXPECT_GT(middle.red(), 60);
    EXPECT_LT(middle.green(), 200) << "half red over the window";
    EXPECT_GT(middle.green(), 60);
    clock.advance(200ms);
    // The event loop gets a turn before the overlay is looked up again.
    settle(0);
    EXPECT_EQ(PresenceTransition::of(*view), nullptr) << "the overlay goes when done";
    EXPECT_EQ(view->graphicsEffect(), nullptr) << "the live view is drawn again";
    EXPECT_EQ(window->grab().toImage().pixelColor(150, 130), QColor(Qt::red));
}

TEST_F(MotionClockTest, AScaleOutShrinksThePictureOfTheGoneView) {
    QLabel* view = block(window.get(), Qt::blue, {100, 100, 200, 100});
    const ViewChange scaleOut{.scale = 0.9};
    // The order matters: remove is called while the view is still visible, and hide comes after
    // it. The overlay then goes on drawing the view while its presence falls from 1 to 0.
    Motion::remove(*view, scaleOut, Motion::easeInOut(0.2));
    view->hide();
    PresenceTransition* overlay = PresenceTransition::of(*view);
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->inserting());
    EXPECT_EQ(overlay->presence(), 1);
    clock.advance(100ms);
    EXPECT_NEAR(overlay->presence(), 0.5, 0.06);
    // At 0.95 the 200 × 100 picture measures 190 × 95, so its left edge moves from 100 to 105 and
    // its top from 100 to 102.5. The pixel at (102, 102) is then outside it.
    const QImage middle = window->grab().toImage();
    // At half-way the picture is 0.95 of its size about its centre: its
    // corner is bare, its centre still half blue.
    EXPECT_EQ(middle.pixelColor(102, 102), window->palette().color(QPalette::Window));
    EXPECT_GT(middle.pixelColor(200, 150).blue(), middle.pixelColor(200, 150).red() + 40);

    // The same change under Reduce Motion only fades: the corner stays covered.
    QLabel* other = block(window.get(), Qt::blue, {100, 100, 200, 100});
    // Motion::change takes the scale out of the change when its flag is true. By the time of the
    // second picture the first overlay has run its full 200 ms, so what covers the corner is this
    // one.
    Motion::remove(*other, Motion::change(scaleOut, true), Motion::easeInOut(0.2));
    other->hide();
    clock.advance(100ms);
    const QImage faded = window->grab().toImage();
    EXPECT_NE(faded.pixelColor(102, 102), window->palette().color(QPalette::Window));
}

TEST_F(MotionClockTest, AGoingInterruptingAComingInStartsFromItsPresence) {
    QLabel* view = block(window.get(), Qt::red, {10, 10, 50, 50});
    Motion::insert(*view, ViewChange{.edge = Qt::TopEdge}, Motion::easeInOut(0.2));
    clock.advance(50ms);
    const double reached = PresenceTransition::of(*view)->presence();
    ASSERT_GT(reached, 0.05);
    ASSERT_LT(reached, 0.95);
    // The view is still coming in at this point. The going takes over its presence and runs it
    // down to 0, although the two changes differ: one had an edge, the other has none.
    Motion::remove(*view, ViewChange{}, Motion::easeInOut(0.2));
    view->hide();
    PresenceTransition* going = PresenceTransition::of(*view);
    ASSERT_NE(going, nullptr);
    EXPECT_EQ(going->presence(), reached);
    // The visible overlays are counted rather than the whole list, because a replaced overlay may
    // still exist as a child of the window.
    const QList<PresenceTransition*> all = window->findChildren<PresenceTransition*>();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](QWidget* w) { return w->isVisible(); }), 1)
        << "one overlay per view on screen";
    clock.advance(16ms);
    EXPECT_LT(going->presence(), reached);
    // No effect may stay behind on the hidden view, or it would be drawn wrongly when shown again.
    EXPECT_EQ(view->graphicsEffect(), nullptr);
}

TEST_F(MotionClockTest, StaggeredItemsWaitOnTheAnimationClock) {
    auto* first = new QLabel(QStringLiteral("first"), window.get());
    auto* fifth = new QLabel(QStringLiteral("fifth"), window.get());
    fifth->move(0, 40);
    Motion::staggeredAppear(*first, 0, false);
    Motion::staggeredAppear(*fifth, 4, false);
    first->show();
    fifth->show();
    auto opacity = [](QWidget* w) {
        return static_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())->opacity();
    };
    // Index 4 waits 4 × 25 = 100 ms, so 96 ms is just short of its start. Index 0 has no wait and
    // is well into its fade by then.
    clock.advance(96ms);
    EXPECT_GT(opacity(first), 0.5);
    EXPECT_EQ(opacity(fifth), 0) << "index 4 waits 0.1 s";
    clock.advance(104ms); // 100 ms into its fade
    // A quadratic ease-out at half its time stands at 1 - 0.5² = 0.75, which fits a fade of about
    // 200 ms. The further 200 ms below therefore carry it past its end.
    EXPECT_NEAR(opacity(fifth), 0.75, 0.08) << "ease-out half-way";
    EXPECT_LT(fifth->pos().y(), 40);
    clock.advance(200ms);
    EXPECT_EQ(opacity(fifth), 1);
    EXPECT_EQ(fifth->pos(), QPoint(0, 40));
}

// A list whose rows are named by their text.
class KeyedRowsTest : public MotionClockTest {
protected:
    // The motion is attached to a list that already has its model, so the first filling is not
    // animated. The row height is measured last, after settle, when the list has been laid out.
    void fill(int count) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(QStringLiteral("row %1").arg(i));
        rows.setStringList(names);
        list = new QListView(window.get());
        // Equal heights let the tests work out places as multiples of rowHeight.
        list->setUniformItemSizes(true);
        list->setModel(&rows);
        list->setGeometry(0, 0, 300, 200);
        list->show();
        // Rows are followed from their old place to the new one by their display text, so the
        // names must be unique. The animation comes from a callback that reads reduce when asked,
        // which lets a test switch it after fill.
        motion = new KeyedRowMotion(*list, Qt::DisplayRole, [this] {
            return Motion::animation(Motion::quick(), reduce);
        });
        settle(0);
        rowHeight = list->visualRect(rows.index(0, 0)).height();
    }
    // The name must be in the model: for an unknown one indexOf gives -1, and the index is then
    // invalid.
    QModelIndex find(const QString& key) const {
        return rows.index(static_cast<int>(rows.stringList().indexOf(key)));
    }
    // The offset is the distance in pixels from the place where the list lays the row out to the
    // place where it is drawn. Negative means drawn higher up.
    int offsetOf(const QString& key) const { return motion->offset(find(key)); }
    QStringListModel rows;
    QListView* list = nullptr;
    KeyedRowMotion* motion = nullptr;
    bool reduce = false;
    int rowHeight = 0;
};

TEST_F(KeyedRowsTest, OnlyTheRowsThatChangedPlaceMoveFromWhereTheyWere) {
    fill(40);
    rows.moveRow({}, 3, {}, 0); // row 3 to the top
    EXPECT_EQ(rows.stringList().first(), QStringLiteral("row 3")) << "the model has changed at once";
    // No time passes, but the motion has taken up the change, so the offsets can be read at their
    // full starting size.
    clock.advance(0ms);
    EXPECT_EQ(motion->changingRows(), 4) << "rows 0 to 2 move down, row 3 up";
    // Row 0 is now laid out one row lower, so drawing it at its old place takes minus one row
    // height. Row 3 is laid out at the top and was three rows down, hence plus three.
    EXPECT_EQ(offsetOf(QStringLiteral("row 0")), -rowHeight) << "drawn at its old place";
    EXPECT_EQ(offsetOf(QStringLiteral("row 3")), 3 * rowHeight);
    EXPECT_EQ(offsetOf(QStringLiteral("row 5")), 0);
    clock.advance(Motion::quick().duration / 2);
    const int middle = offsetOf(QStringLiteral("row 0"));
    EXPECT_GT(middle, -rowHeight);
    EXPECT_LE(middle, 0);
    clock.advance(Motion::quick().duration);
    EXPECT_FALSE(motion->isRunning());
    EXPECT_EQ(offsetOf(QStringLiteral("row 0")), 0);
}

TEST_F(KeyedRowsTest, AMoveInALongListTouchesOnlyTheRowsInSight) {
    fill(10000);
    rows.moveRow({}, 9999, {}, 0); // the last row to the top
    clock.advance(0ms);
    // This is the number of whole rows that fit, plus one that may be cut off. A viewport of 196
    // pixels with rows of 20 gives 9 + 1 = 10. The move shifts all 10000 rows, so counting them
    // all would fail here.
    const int inSight = list->viewport()->height() / rowHeight + 1;
    EXPECT_GT(motion->changingRows(), 0);
    EXPECT_LE(motion->changingRows(), inSight);
    EXPECT_EQ(offsetOf(QStringLiteral("row 9999")), 0) << "it was out of sight";
}

TEST_F(KeyedRowsTest, ASecondMoveStartsFromTheDrawnPlaceAndInsertedRowsFadeIn) {
    fill(20);
    // The destination is counted before the row is taken out, so 5 means in front of the old row
    // 5. Row 0 ends at index 4, which is where the move back picks it up.
    rows.moveRow({}, 0, {}, 5); // row 0 goes below row 4
    clock.advance(Motion::quick().duration / 3);
    const int drawn = offsetOf(QStringLiteral("row 0"));
    ASSERT_LT(drawn, 0) << "row 0 moves down from the top";
    // visualRect gives the laid-out place, so the row is seen at placeBefore + drawn. Once it is
    // back at the top its laid-out place is 0, and the new offset must equal that whole distance.
    const int placeBefore = list->visualRect(find(QStringLiteral("row 0"))).top();
    rows.moveRow({}, 4, {}, 0); // and back to the top
    clock.advance(0ms);
    EXPECT_EQ(offsetOf(QStringLiteral("row 0")), placeBefore + drawn) << "no jump";

    // The row goes in empty and gets its name straight afterwards, both before the clock moves.
    rows.insertRows(2, 1);
    rows.setData(rows.index(2), QStringLiteral("new"));
    clock.advance(0ms);
    EXPECT_EQ(motion->opacity(find(QStringLiteral("new"))), 0);
    clock.advance(1s);
    EXPECT_EQ(motion->opacity(find(QStringLiteral("new"))), 1);

    // The callback given in fill hands out the reduced animation from the next move on. The rows
    // still slide, but within 180 ms: on their way at 90, finished at 190.
    reduce = true;
    rows.moveRow({}, 0, {}, 3);
    clock.advance(90ms);
    EXPECT_NE(offsetOf(QStringLiteral("row 0")), 0) << "under Reduce Motion the fade's curve";
    clock.advance(100ms);
    EXPECT_EQ(offsetOf(QStringLiteral("row 0")), 0);
}

class FadeInImageTest : public ContentFixture {
protected:
    // The picture is encoded in memory, and its unusual size of 32 × 18 lets the test recognise it
    // after loading.
    static QByteArray png() {
        QImage image(32, 18, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    fixtures::FixtureServer server;
};

TEST_F(FadeInImageTest, PlaceholderWithoutAddressAndOnAFailedLoadPictureOtherwise) {
    FadeInImage image(window.get());
    EXPECT_EQ(image.state(), FadeInImage::State::placeholder);
    image.setUrl(std::nullopt);
    EXPECT_EQ(image.state(), FadeInImage::State::placeholder);

    image.setUrl(QUrl(QString::fromStdString(server.url("/missing.jpg"))));
    // Both states are accepted, because the test does not depend on how soon the answer for this
    // unknown path comes back.
    EXPECT_TRUE(image.state() == FadeInImage::State::loading ||
                image.state() == FadeInImage::State::failed);
    ASSERT_TRUE(waitUntil([&] { return image.state() == FadeInImage::State::failed; }));
    EXPECT_TRUE(image.image().isNull());

    const QByteArray bytes = png();
    server.addRoute({.path = "/thumb.png", .body = bytes.toStdString()});
    // The same widget is used again after a failure, so a failed load must not keep it from
    // showing a later picture.
    image.setUrl(QUrl(QString::fromStdString(server.url("/thumb.png"))));
    ASSERT_TRUE(waitUntil([&] { return image.state() == FadeInImage::State::loaded; }));
    EXPECT_EQ(image.image().size(), QSize(32, 18));

    // Not a picture: the placeholder stays.
    server.addRoute({.path = "/page.png", .body = "<html></html>", .contentType = "text/html"});
    // The answer arrives in full but cannot be decoded, and that counts as failed just like a
    // missing file. The ending of the address does not help.
    image.setUrl(QUrl(QString::fromStdString(server.url("/page.png"))));
    ASSERT_TRUE(waitUntil([&] { return image.state() == FadeInImage::State::failed; }));
}

} // namespace
