// One number of a view that follows its target through an animation of the
// motion vocabulary. A change starts from wherever the value is, so the next
// change interrupts the running one without a jump; while the view is hidden
// the value takes its target at once.
#pragma once

#include "Shell/Motion.h"

#include <QObject>
#include <functional>

class QVariantAnimation;

namespace orvane {

class MotionValue : public QObject {
    Q_OBJECT
public:
    // apply is called with every new value, on the window's thread.
    MotionValue(QWidget& view, double value, std::function<void(double)> apply);

    // Moves towards target; the animation is taken as given (the caller
    // applies the Reduce Motion rule through Motion::animation).
    void animateTo(double target, const MotionAnimation& animation);
    void jumpTo(double target);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set(double value);

    QWidget& view_;
    std::function<void(double)> apply_;
    QVariantAnimation* run_;
    double value_;
    double target_;
};

} // namespace orvane
