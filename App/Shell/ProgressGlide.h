// A progress bar whose value moves linearly over 0.4 s to each new
// fraction, so a download's progress runs on smoothly between the
// manager's reports instead of stepping. A report while it moves goes on
// from where the bar is; a hidden bar takes the fraction at once. Under
// Reduce Motion the move takes the fade's curve.
#pragma once

#include "Shell/Motion.h"

#include <functional>

class QProgressBar;

namespace orvane {

class MotionValue;

class ProgressGlide {
public:
    // The bar's range is set to 0…steps; reduceMotion is read at each change.
    explicit ProgressGlide(QProgressBar& bar, std::function<bool()> reduceMotion = {});
    ProgressGlide(const ProgressGlide&) = delete;
    ProgressGlide& operator=(const ProgressGlide&) = delete;

    static constexpr int steps = 1000;
    static MotionAnimation linear();

    // fraction is clamped to 0…1; not a number counts as 0.
    void moveTo(double fraction);
    void jumpTo(double fraction);
    // Where the bar is drawn now, 0…1.
    double shown() const;
    double target() const;
    bool isRunning() const;

private:
    QProgressBar& bar_;
    std::function<bool()> reduceMotion_;
    MotionValue* value_;
};

} // namespace orvane
