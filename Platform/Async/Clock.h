// Time for everything that waits or schedules: the system clock in the
// application, a virtual clock in tests, so that hour-long loops and
// five-second toasts run in no time.
#pragma once

#include "Platform/Core/Date.h"

#include <QObject>
#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <utility>
#include <memory>
#include <stop_token>
#include <vector>

namespace orvane {

class Clock {
public:
    virtual ~Clock() = default;

    virtual Date now() const = 0;

    // Suspends the calling coroutine (on the main thread) for duration.
    // Returns false when stop was requested before the time was up.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) = 0;

    // The process's real clock.
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) override;
};

// A clock that moves only when told to. Sleepers whose time has come wake in
// order of their deadlines while advance() runs.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Date start = Date::fromReferenceSeconds(700000000));
    ~VirtualClock() override;

    Date now() const override { return now_; }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) override;

    void advance(std::chrono::milliseconds duration);
    std::size_t sleeperCount() const { return sleepers_.size(); }

private:
    struct Sleeper;
    Date now_;
    std::vector<Sleeper*> sleepers_;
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
