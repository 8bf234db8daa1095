// A virtual clock for Qt's animations: while one lives, every animation of
// the process advances only when the test or benchmark moves the clock on,
// so a test reads values at exact times of a transition and a benchmark
// times each frame on its own.
#pragma once

#include <QAbstractAnimation>
#include <QVariantAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <chrono>

namespace orvane::testing {

class AnimationClock : public QAnimationDriver {
public:
    AnimationClock() {
        install();
        keepRunning();
        settle();
    }
    ~AnimationClock() override { uninstall(); }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // Lets animations started just now register, then moves the clock on in
    // frames of at most 16 ms, as the screen would.
    void advance(std::chrono::milliseconds step) {
        settle();
        qint64 left = step.count();
        do {
            const qint64 frame = std::min<qint64>(left, 16);
            now_ += frame;
            left -= frame;
            QAnimationDriver::advance();
            settle();
        } while (left > 0);
    }
    qint64 elapsed() const override { return now_; }

    // Starting an animation takes two posted steps (registering it, then
    // starting the timer): both run before the clock moves.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    // Qt's animation timer restarts its time line whenever the last
    // animation stops; one endless animation keeps it on this clock's line,
    // so an animation started between two frames starts exactly there.
    void keepRunning() {
        auto* endless = new QVariantAnimation(this);
        endless->setStartValue(0.0);
        endless->setEndValue(1.0);
        endless->setDuration(1000);
        endless->setLoopCount(-1);
        endless->start();
    }

    qint64 now_ = 0;
};

} // namespace orvane::testing
