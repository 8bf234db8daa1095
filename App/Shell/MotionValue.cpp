/*
 * Runs one number towards its target and hands it to a callback. Ticks, the end of a run and jumps
 * all go through set, which calls apply_ only when the value differs, so the callback is not run
 * for repeats.
 */
#include "Shell/MotionValue.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

namespace orvane {

MotionValue::MotionValue(QWidget& view, double value, std::function<void(double)> apply)
    : QObject(&view), view_(view), apply_(std::move(apply)), run_(new QVariantAnimation(this)),
      value_(value), target_(value) {
    connect(run_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& next) { set(next.toDouble()); });
    // A finished spring may stop a hair short of its end value.
    connect(run_, &QVariantAnimation::finished, this, [this] { set(target_); });
    view.installEventFilter(this);
}

bool MotionValue::isRunning() const {
    return run_->state() == QAbstractAnimation::Running;
}

void MotionValue::animateTo(double target, const MotionAnimation& animation) {
    // Asking again for the target of a running change leaves that run alone instead of starting
    // its duration anew.
    if (target == target_ && (isRunning() || value_ == target))
        return;
    target_ = target;
    run_->stop();
    if (!view_.isVisible() || animation.duration.count() <= 0) {
        set(target);
        return;
    }
    run_->setStartValue(value_);
    run_->setEndValue(target);
    run_->setDuration(static_cast<int>(animation.duration.count()));
    run_->setEasingCurve(animation.curve);
    run_->start();
}

void MotionValue::jumpTo(double target) {
    target_ = target;
    run_->stop();
    set(target);
}

bool MotionValue::eventFilter(QObject* watched, QEvent* event) {
    // A view hidden during a run gets the final value at once; returning false lets the event go
    // on to the view.
    if (watched == &view_ && event->type() == QEvent::Hide && isRunning())
        jumpTo(target_);
    return false;
}

void MotionValue::set(double value) {
    if (value == value_)
        return;
    value_ = value;
    apply_(value);
}

} // namespace orvane
