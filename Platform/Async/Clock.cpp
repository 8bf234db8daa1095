#include "Platform/Async/Clock.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace orvane {
namespace {

// Waits for wake to fire. A stop request posts the wake to wake's thread,
// so the coroutine always resumes where it started.
QCoro::Task<bool> waitFor(detail::Wake& wake, const std::stop_token& stop) {
    std::stop_callback onStop(stop, [&wake] {
        QMetaObject::invokeMethod(&wake, [&wake] { wake.fire(true); }, Qt::QueuedConnection);
    });
    co_return co_await wake.woken();
}

} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

Date SystemClock::now() const { return Date::now(); }

QCoro::Task<bool> SystemClock::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested())
        co_return false;
    detail::Wake wake;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &wake, [&wake] { wake.fire(false); });
    timer.start(std::max<std::chrono::milliseconds>(duration, std::chrono::milliseconds(0)));
    co_return co_await waitFor(wake, stop);
}

struct VirtualClock::Sleeper {
    Date deadline;
    detail::Wake* wake;
};

VirtualClock::VirtualClock(Date start) : now_(start) {}

VirtualClock::~VirtualClock() {
    // Wake whoever still sleeps as cancelled rather than leave them hanging.
    const auto remaining = std::exchange(sleepers_, {});
    for (Sleeper* sleeper : remaining)
        sleeper->wake->fire(true);
}

QCoro::Task<bool> VirtualClock::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested())
        co_return false;
    detail::Wake wake;
    Sleeper sleeper{now_.addingSeconds(std::chrono::duration<double>(duration).count()), &wake};
    sleepers_.push_back(&sleeper);
    const bool completed = co_await waitFor(wake, stop);
    std::erase(sleepers_, &sleeper);
    co_return completed;
}

void VirtualClock::advance(std::chrono::milliseconds duration) {
    const Date target = now_.addingSeconds(std::chrono::duration<double>(duration).count());
    for (;;) {
        auto due = std::min_element(sleepers_.begin(), sleepers_.end(),
                                    [](const Sleeper* a, const Sleeper* b) { return a->deadline < b->deadline; });
        if (due == sleepers_.end() || (*due)->deadline > target)
            break;
        Sleeper* sleeper = *due;
        sleepers_.erase(due);
        now_ = std::max(now_, sleeper->deadline);
        sleeper->wake->fire(false);
    }
    now_ = target;
}

} // namespace orvane
