// Time for everything that waits or schedules, on the main thread and on
// worker threads: the system clock in the application, a virtual clock in
// tests, so that hour-long loops, five-second toasts and a minute of retries
// run in no time.
#pragma once

#include "Platform/Core/Date.h"

#include <QObject>
#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <utility>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace orvane {

class Clock {
public:
    virtual ~Clock() = default;

    // Safe from any thread.
    virtual Date now() const = 0;

    // Suspends the calling coroutine (on the main thread) for duration.
    // Returns false when stop was requested before the time was up.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) = 0;

    // Blocks the calling thread for duration: the pauses of the retry loops
    // that run on worker threads. Returns false when stop was requested
    // first. Safe from any thread.
    virtual bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop = {}) = 0;

    // The process's real clock.
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) override;
    bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop = {}) override;
};

// A clock that moves only when told to. Sleepers whose time has come wake in
// order of their deadlines while advance() runs. A blocking sleep returns at
// once and moves the time on by its duration (so a worker's retry loop runs
// through in no time); coroutine sleepers whose time it passes wake on their
// own thread. Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Date start = Date::fromReferenceSeconds(700000000));
    ~VirtualClock() override;

    Date now() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) override;
    bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop = {}) override;

    void advance(std::chrono::milliseconds duration);
    std::size_t sleeperCount() const;
    // The durations of the blocking sleeps so far, in the order they began.
    std::vector<std::chrono::milliseconds> blockingSleeps() const;

private:
    struct Sleeper;
    mutable std::mutex lock_; // guards the fields below; never held while a sleeper resumes
    const Date start_;
    // Counted in whole milliseconds, so that many small steps add up exactly.
    std::chrono::milliseconds elapsed_{0};
    std::vector<Sleeper*> sleepers_;
    std::vector<std::chrono::milliseconds> blockingSleeps_;
};

namespace detail {
// Resumes one waiting coroutine, at once, from a timer, a clock or a
// cancellation; the first of them wins. A QObject so that a cancellation from
// another thread can be posted to it (and dropped once it is gone).
class Wake : public QObject {
    Q_OBJECT
public:
    // co_await wake.woken(): true when woken by time, false when cancelled.
    struct Awaiter {
        Wake& wake;
        bool await_ready() const noexcept { return wake.fired_; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { wake.waiter_ = waiter; }
        bool await_resume() const noexcept { return !wake.cancelled_; }
    };
    Awaiter woken() { return Awaiter{*this}; }

    void fire(bool byCancel) {
        if (fired_)
            return;
        fired_ = true;
        cancelled_ = byCancel;
        if (auto waiter = std::exchange(waiter_, {}))
            waiter.resume();
    }

private:
    std::coroutine_handle<> waiter_;
    bool fired_ = false;
    bool cancelled_ = false;
};
} // namespace detail

} // namespace orvane
