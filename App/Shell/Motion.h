// The interface's small vocabulary of animations and the Reduce Motion rule
// that goes with them: springs as easing curves over their settling time, a
// quick and a bouncy spring and a fade; under Reduce Motion every animation
// becomes the fade and every transition a cross-fade. Widgets cannot scale
// while live, so transitions animate snapshots of the views on an overlay.
#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QWidget>
#include <chrono>

class QVariantAnimation;

namespace orvane {

struct MotionAnimation {
    QEasingCurve curve;
    std::chrono::milliseconds duration{0};
};

namespace Motion {

// A critically or under-damped spring that starts at rest: response is its
// period in seconds, the damping fraction 1 for no overshoot (taken to the
// hundredth, from 0.05 to 1). The curve runs over the time the spring takes
// to settle within a thousandth of its move, and ends exactly on 1.
MotionAnimation spring(double response, double dampingFraction);
MotionAnimation easeInOut(double seconds);
MotionAnimation easeOut(double seconds);

// The unit spring released at rest towards 1, seconds after release.
double springStep(double response, double dampingFraction, double seconds);
// The same spring struck at rest: it leaves 0, peaks at 1 and settles back.
double springImpulse(double response, double dampingFraction, double seconds);
std::chrono::milliseconds springSettling(double response, double dampingFraction);

const MotionAnimation& quick();  // spring 0.22 s, damping 0.85
const MotionAnimation& bouncy(); // spring 0.35 s, damping 0.7
const MotionAnimation& fade();   // ease-in-out 0.18 s

// The animation to run for a change: the fade under Reduce Motion.
MotionAnimation animation(const MotionAnimation& wanted, bool reduceMotion);

// How long a staggered list item waits before fading in: 25 ms per place,
// at most 0.3 s (the thirteenth item and all after it).
std::chrono::milliseconds staggerDelay(int index);
// Fades the item in once it is first shown, later items slightly later;
// moved up by 4 pixels as it appears, unless motion is reduced.
void staggeredAppear(QWidget& item, int index, bool reduceMotion);
// The same for an item a layout places: the lift is drawn at paint time
// (StaggerEffect), so the layout may move the item while it appears.
void staggeredAppearInPlace(QWidget& item, int index, bool reduceMotion);

// How a view comes in and goes out.
enum class Transition {
    fade,          // opacity only
    fadeAndScale,  // inserted: fade with a scale from 0.985; removed: fade
    moveFromTop,   // moves in from the top edge with a fade
    riseFromBelow, // moves up into place from 8 pixels below with a fade
};
// The transition to use: a cross-fade under Reduce Motion.
Transition transition(Transition wanted, bool reduceMotion);

} // namespace Motion

// How a staggered item placed by a layout is drawn while it appears.
class StaggerEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(double lift READ lift WRITE setLift)
public:
    using QGraphicsEffect::QGraphicsEffect;
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    // How many pixels above its place the item is drawn.
    double lift() const { return lift_; }
    void setLift(double lift);

protected:
    void draw(QPainter* painter) override;
    QRectF boundingRectFor(const QRectF& rect) const override;

private:
    double opacity_ = 1;
    double lift_ = 0;
};

// Plays a change of what host shows as a cross-over of two snapshots drawn
// on an overlay above it: the old picture goes out, the new one comes in as
// the transition says. It deletes itself when done; the live views are
// untouched, so the change itself has already happened when it starts.
class SnapshotTransition : public QWidget {
    Q_OBJECT
public:
    // before: the host as it was; the host is grabbed again for the after
    // picture. Starts at once.
    static SnapshotTransition* play(QWidget& host, const QPixmap& before,
                                    Motion::Transition transition,
                                    const MotionAnimation& animation);
    double progress() const { return progress_; }
    Motion::Transition kind() const { return transition_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SnapshotTransition(QWidget& host, QPixmap before, QPixmap after, Motion::Transition transition);
    QPixmap before_;
    QPixmap after_;
    Motion::Transition transition_;
    double progress_ = 0;
};

} // namespace orvane
