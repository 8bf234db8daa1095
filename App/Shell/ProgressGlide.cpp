/*
 * Moves a progress bar through a MotionValue: fractions are bounded on the way in, and the value's
 * callback turns each one it reports into a whole step of the bar.
 */
#include "Shell/ProgressGlide.h"

#include "Shell/MotionValue.h"

#include <QProgressBar>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// std::clamp would let not-a-number through, so that is caught first; infinity also becomes 0, not
// 1.
double bounded(double fraction) {
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

} // namespace

ProgressGlide::ProgressGlide(QProgressBar& bar, std::function<bool()> reduceMotion)
    : bar_(bar), reduceMotion_(std::move(reduceMotion)) {
    bar.setRange(0, steps);
    bar.setValue(0); // a bar just made shows nothing done, not "no value"
    value_ = new MotionValue(bar, 0, [this](double fraction) {
        // Rounded to the nearest step: 0.4567 of 1000 steps sets 457.
        bar_.setValue(static_cast<int>(std::lround(fraction * steps)));
    });
}

MotionAnimation ProgressGlide::linear() {
    return {QEasingCurve(QEasingCurve::Linear), std::chrono::milliseconds(400)};
}

void ProgressGlide::moveTo(double fraction) {
    // Without a reduceMotion function, motion is not reduced.
    const bool reduce = reduceMotion_ && reduceMotion_();
    value_->animateTo(bounded(fraction), Motion::animation(linear(), reduce));
}

void ProgressGlide::jumpTo(double fraction) {
    value_->jumpTo(bounded(fraction));
}

double ProgressGlide::shown() const {
    return value_->value();
}

double ProgressGlide::target() const {
    return value_->target();
}

bool ProgressGlide::isRunning() const {
    return value_->isRunning();
}

} // namespace orvane
