/*
 * Turns springs into easing curves and durations, fades list items in one after another, and
 * crosses between two pictures of a view. unitSpring is the one formula for a spring's move: the
 * curves sample it over the settling phase, and springStep samples it in real seconds. A staggered
 * item gets a graphics effect and a helper object, both its children, and the helper starts one
 * animation when the item is first shown. SnapshotTransition repaints its two pictures from a
 * single progress value until its animation ends.
 */
#include "Shell/Motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace orvane {
namespace {

// The amplitude left when a spring counts as settled.
constexpr double settled = 0.001;

// Displacement of a unit spring released at rest, from 0 towards 1, after
// phase = its natural angular frequency times the seconds since release.
double unitSpring(double damping, double phase) {
    // The under-damped form below divides by ratio, which is 0 at damping 1, so critical damping
    // has its own limit form; damping above 1 is treated as critical.
    if (damping >= 1)
        return 1 - std::exp(-phase) * (1 + phase);
    const double decay = damping * phase;
    const double ratio = std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay) *
                   (std::cos(ratio * phase) + damping / ratio * std::sin(ratio * phase));
}

double naturalFrequency(double response) {
    return 2 * std::numbers::pi / response;
}

double springValue(double response, double damping, double seconds) {
    return unitSpring(damping, naturalFrequency(response) * seconds);
}

// The phase at which the spring has settled: it depends on the damping alone.
double settlingPhase(double damping) {
    // The factor exp(-damping * phase) falls to 0.001 at phase 6.908 / damping: about 8.13 for
    // damping 0.85. Above 1 the damping counts as 1, as in unitSpring.
    return -std::log(settled) / std::min(damping, 1.0);
}

double settlingSeconds(double response, double damping) {
    return settlingPhase(damping) / naturalFrequency(response);
}

// Drawn over its own settling time, a spring's curve depends on its damping
// alone; the response only sets the duration. QEasingCurve takes a plain
// function, so there is one for each hundredth of damping, from the least
// a spring may have to critical damping, and any response is exact.
constexpr int leastDamping = 5; // hundredths: below it a spring rings for seconds
constexpr int criticalDamping = 100;

template <int hundredths> qreal springCurve(qreal progress) {
    // The formula only comes near 1 at the settling phase, so the end is set exactly; a view would
    // otherwise stop just off its place.
    if (progress >= 1)
        return 1;
    constexpr double damping = hundredths / 100.0;
    return unitSpring(damping, progress * settlingPhase(damping));
}

template <std::size_t... steps>
constexpr auto springCurvesFor(std::index_sequence<steps...>) {
    return std::array<QEasingCurve::EasingFunction, sizeof...(steps)>{
        &springCurve<leastDamping + static_cast<int>(steps)>...};
}

constexpr auto springCurves =
    springCurvesFor(std::make_index_sequence<criticalDamping - leastDamping + 1>{});

int dampingHundredths(double damping) {
    // Rounds, then limits: 0.853 gives 85, 0.02 gives 5 and 1.4 gives 100, so the result less
    // leastDamping is a valid index into springCurves.
    return std::clamp(static_cast<int>(std::lround(damping * 100)), leastDamping, criticalDamping);
}

std::chrono::milliseconds millis(double seconds) {
    return std::chrono::milliseconds(std::lround(seconds * 1000));
}

} // namespace

namespace Motion {

MotionAnimation spring(double response, double dampingFraction) {
    // Written as a negation so that a NaN response also ends here, along with zero and negative
    // ones.
    if (!(response > 0))
        return {QEasingCurve(QEasingCurve::Linear), std::chrono::milliseconds(0)};
    const int hundredths = dampingHundredths(dampingFraction);
    QEasingCurve curve;
    curve.setCustomType(springCurves[static_cast<std::size_t>(hundredths - leastDamping)]);
    // The duration uses the rounded damping, the same one the curve was made for. For response
    // 0.22 and damping 0.85 the curve is entry 80 and the duration 8.127 / 28.56 s, or 285 ms.
    return {curve, millis(settlingSeconds(response, hundredths / 100.0))};
}

double springStep(double response, double dampingFraction, double seconds) {
    return springValue(response, dampingFraction, std::max(seconds, 0.0));
}

double springImpulse(double response, double dampingFraction, double seconds) {
    // The velocity of the step response is the impulse response; scaled by
    // its own peak, which lies where the damped sine turns.
    const double damping = std::min(dampingFraction, 0.999);
    const double omega = 2 * std::numbers::pi / response;
    const double decay = damping * omega;
    // The cap at 0.999 keeps this above zero, as the peak time below divides by it.
    const double damped = omega * std::sqrt(1 - damping * damping);
    const auto shape = [&](double t) {
        return std::exp(-decay * t) * std::sin(damped * t);
    };
    // The slope of shape is zero where tan(damped * t) = damped / decay. With response 1 and
    // damping 0.5 that is atan(1.732) / 5.44, about 0.19 s after the strike, and the value there
    // becomes 1.
    const double peak = shape(std::atan(damped / decay) / damped);
    return shape(std::max(seconds, 0.0)) / peak;
}

std::chrono::milliseconds springSettling(double response, double dampingFraction) {
    return millis(settlingSeconds(response, dampingFraction));
}

MotionAnimation easeInOut(double seconds) {
    return {QEasingCurve(QEasingCurve::InOutQuad), millis(seconds)};
}

MotionAnimation easeOut(double seconds) {
    return {QEasingCurve(QEasingCurve::OutQuad), millis(seconds)};
}

const MotionAnimation& quick() {
    static const MotionAnimation animation = spring(0.22, 0.85);
    return animation;
}

const MotionAnimation& bouncy() {
    static const MotionAnimation animation = spring(0.35, 0.7);
    return animation;
}

const MotionAnimation& fade() {
    static const MotionAnimation animation = easeInOut(0.18);
    return animation;
}

MotionAnimation animation(const MotionAnimation& wanted, bool reduceMotion) {
    return reduceMotion ? fade() : wanted;
}

std::chrono::milliseconds staggerDelay(int index) {
    return std::chrono::milliseconds(25 * std::clamp(index, 0, 12));
}

Transition transition(Transition wanted, bool reduceMotion) {
    return reduceMotion ? Transition::fade : wanted;
}

namespace {

// Runs the appearance once, the first time the item is shown. In place, an
// effect draws the lift; otherwise the item itself is moved.
class StaggeredAppearance final : public QObject {
    Q_OBJECT
public:
    StaggeredAppearance(QWidget& item, int index, bool reduceMotion, bool inPlace)
        : QObject(&item), item_(item), index_(index), reduce_(reduceMotion), inPlace_(inPlace) {
        item.setProperty("staggerIndex", index);
        if (inPlace) {
            auto* drawn = new StaggerEffect(&item);
            drawn->setOpacity(0);
            drawn->setLift(reduceMotion ? 0 : 4);
            effect_ = drawn;
        } else {
            auto* faded = new QGraphicsOpacityEffect(&item);
            faded->setOpacity(0);
            effect_ = faded;
        }
        item.setGraphicsEffect(effect_);
        item.installEventFilter(this);
        // An item already on screen has no first Show event left to wait for, so it starts here.
        if (item.isVisible())
            start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Hiding the item and showing it again does not replay the appearance. Returning false
        // lets the item handle its events as usual.
        if (watched == &item_ && event->type() == QEvent::Show && !started_)
            start();
        return false;
    }

private:
    void start() {
        started_ = true;
        const int lift = reduce_ ? 0 : 4;
        // The delay runs on the animation clock, like the fade itself.
        auto* appear = new QSequentialAnimationGroup(this);
        appear->addPause(static_cast<int>(staggerDelay(index_).count()));
        auto* together = new QParallelAnimationGroup(appear);
        const auto easeOut = [together](QObject* target, const char* property,
                                        const QVariant& end) {
            // No start value is set, so each animation starts from what the property holds when
            // the pause ends: opacity 0, and the lift or position set beforehand.
            auto* animation = new QPropertyAnimation(target, property, together);
            animation->setDuration(200);
            animation->setEasingCurve(QEasingCurve::OutQuad);
            animation->setEndValue(end);
        };
        easeOut(effect_, "opacity", 1.0);
        if (lift != 0 && inPlace_) {
            easeOut(effect_, "lift", 0.0);
        } else if (lift != 0) {
            // The resting place is read once, before the pause, and the item ends there even if
            // something else moves it meanwhile. Items placed by a layout therefore use the drawn
            // lift.
            const QPoint rest = item_.pos();
            item_.move(rest - QPoint(0, lift));
            easeOut(&item_, "pos", rest);
        }
        appear->addAnimation(together);
        if (inPlace_) {
            // At rest the item draws as it would without an effect.
            connect(appear, &QAbstractAnimation::finished, &item_, [item = &item_, effect = effect_] {
                // The pointer is only compared: setting another effect on the item would have
                // deleted this one, and the newer effect must stay.
                if (item->graphicsEffect() == effect)
                    item->setGraphicsEffect(nullptr);
            });
        }
        appear->start(QAbstractAnimation::DeleteWhenStopped);
    }

    QWidget& item_;
    const int index_;
    const bool reduce_;
    const bool inPlace_;
    bool started_ = false;
    QGraphicsEffect* effect_ = nullptr;
};

} // namespace

void staggeredAppear(QWidget& item, int index, bool reduceMotion) {
    new StaggeredAppearance(item, index, reduceMotion, false);
}

void staggeredAppearInPlace(QWidget& item, int index, bool reduceMotion) {
    new StaggeredAppearance(item, index, reduceMotion, true);
}

} // namespace Motion

void StaggerEffect::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void StaggerEffect::setLift(double lift) {
    lift_ = lift;
    update();
}

QRectF StaggerEffect::boundingRectFor(const QRectF& rect) const {
    return rect.adjusted(0, -std::max(lift_, 0.0), 0, 0);
}

void StaggerEffect::draw(QPainter* painter) {
    if (opacity_ <= 0)
        return;
    if (opacity_ >= 1 && lift_ == 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->drawPixmap(QPointF(offset) - QPointF(0, lift_), picture);
    painter->restore();
}

SnapshotTransition::SnapshotTransition(QWidget& host, QPixmap before, QPixmap after,
                                       Motion::Transition transition)
    : QWidget(&host), before_(std::move(before)), after_(std::move(after)),
      transition_(transition) {
    setObjectName(QStringLiteral("snapshotTransition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host.rect());
}

SnapshotTransition* SnapshotTransition::play(QWidget& host, const QPixmap& before,
                                             Motion::Transition transition,
                                             const MotionAnimation& animation) {
    // The host is grabbed before the constructor runs, so the overlay is not in its own after
    // picture. The caller must have taken the before picture ahead of the change.
    auto* overlay = new SnapshotTransition(host, before, host.grab(), transition);
    auto* run = new QVariantAnimation(overlay);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(static_cast<int>(animation.duration.count()));
    run->setEasingCurve(animation.curve);
    connect(run, &QVariantAnimation::valueChanged, overlay, [overlay](const QVariant& value) {
        overlay->progress_ = value.toDouble();
        overlay->update();
    });
    // Deletion waits for the event loop, since the overlay owns the animation sending this signal.
    // Callers must not use the returned pointer after that.
    connect(run, &QVariantAnimation::finished, overlay, &QObject::deleteLater);
    overlay->show();
    overlay->raise();
    run->start();
    return overlay;
}

void SnapshotTransition::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Covers the live host, which already shows the new state. At p 0.5 the old picture goes on at
    // half strength and the new one at half over that, leaving a quarter window colour, a quarter
    // old and half new.
    painter.fillRect(rect(), palette().window());
    const double p = std::clamp(progress_, 0.0, 1.0);
    painter.setOpacity(1 - p);
    painter.drawPixmap(0, 0, before_);
    painter.setOpacity(p);
    switch (transition_) {
    case Motion::Transition::fade:
        painter.drawPixmap(0, 0, after_);
        break;
    case Motion::Transition::fadeAndScale: {
        // At p 0.5 the scale is 0.9925. The translations around it make the overlay's centre the
        // fixed point.
        const double scale = 0.985 + 0.015 * p;
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.drawPixmap(0, 0, after_);
        break;
    }
    case Motion::Transition::moveFromTop:
        painter.drawPixmap(0, static_cast<int>(-(1 - p) * height() / 4), after_);
        break;
    case Motion::Transition::riseFromBelow:
        painter.drawPixmap(0, static_cast<int>(std::lround((1 - p) * 8)), after_);
        break;
    }
}

} // namespace orvane

#include "Motion.moc"
