#include "Platform/Async/Clock.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <condition_variable>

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

bool SystemClock::sleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock guard(lock);
    // Returns early only when stop is requested.
    wake.wait_for(guard, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

struct VirtualClock::Sleeper {
    std::chrono::milliseconds deadline; // since the start
    detail::Wake* wake;
};

VirtualClock::VirtualClock(Date start) : start_(start) {}

VirtualClock::~VirtualClock() {
    // Wake whoever still sleeps as cancelled rather than leave them hanging.
    std::vector<Sleeper*> remaining;
    {
        const std::lock_guard guard(lock_);
        remaining = std::exchange(sleepers_, {});
    }
    for (Sleeper* sleeper : remaining)
        sleeper->wake->fire(true);
}

Date VirtualClock::now() const {
    const std::lock_guard guard(lock_);
    return start_.addingSeconds(std::chrono::duration<double>(elapsed_).count());
}

std::size_t VirtualClock::sleeperCount() const {
    const std::lock_guard guard(lock_);
    return sleepers_.size();
}

std::vector<std::chrono::milliseconds> VirtualClock::blockingSleeps() const {
    const std::lock_guard guard(lock_);
    return blockingSleeps_;
}

QCoro::Task<bool> VirtualClock::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested())
        co_return false;
    detail::Wake wake;
    Sleeper sleeper{{}, &wake};
    {
        const std::lock_guard guard(lock_);
        sleeper.deadline = elapsed_ + duration;
        sleepers_.push_back(&sleeper);
    }
    const bool completed = co_await waitFor(wake, stop);
    {
        // Under the lock, so a blocking sleep that is posting to this wake
        // finishes before the wake goes.
        const std::lock_guard guard(lock_);
        std::erase(sleepers_, &sleeper);
    }
    co_return completed;
}

bool VirtualClock::sleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested())
        return false;
    const std::lock_guard guard(lock_);
    elapsed_ += duration;
    blockingSleeps_.push_back(duration);
    // The caller may be a worker: a coroutine sleeper resumes on its own
    // thread. The earliest deadline is posted first, so they wake in order.
    std::vector<Sleeper*> due;
    for (Sleeper* sleeper : sleepers_)
        if (sleeper->deadline <= elapsed_)
            due.push_back(sleeper);
    std::stable_sort(due.begin(), due.end(),
                     [](const Sleeper* a, const Sleeper* b) { return a->deadline < b->deadline; });
    for (Sleeper* sleeper : due) {
        detail::Wake* wake = sleeper->wake;
        QMetaObject::invokeMethod(
            wake, [wake] { wake->fire(false); }, Qt::QueuedConnection);
    }
    return true;
}

void VirtualClock::advance(std::chrono::milliseconds duration) {
    std::unique_lock guard(lock_);
    const std::chrono::milliseconds target = elapsed_ + duration;
    for (;;) {
        auto due = std::min_element(sleepers_.begin(), sleepers_.end(),
                                    [](const Sleeper* a, const Sleeper* b) { return a->deadline < b->deadline; });
        if (due == sleepers_.end() || (*due)->deadline > target)
            break;
        Sleeper* sleeper = *due;
        sleepers_.erase(due);
        elapsed_ = std::max(elapsed_, sleeper->deadline);
        // The woken coroutine runs here and may sleep again or take the lock.
        guard.unlock();
        sleeper->wake->fire(false);
        guard.lock();
    }
    elapsed_ = std::max(elapsed_, target);
}

} // namespace orvane
