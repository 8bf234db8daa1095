// Running a coroutine task of the code under test to its end on this
// thread's Qt event loop, within a deadline, and reading what it ended with.
// A task that throws ends the wait at once with its exception; a task that
// never ends fails the test at the deadline instead of hanging it.
#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane::testing {

inline constexpr std::chrono::milliseconds defaultTaskDeadline{30000};

// Thrown by waitForTask when the task has not ended by its deadline.
class TaskDeadlineExceeded : public std::runtime_error {
public:
    explicit TaskDeadlineExceeded(std::chrono::milliseconds deadline);
};

// Runs the event loop until condition holds; false when timeoutMs passed first.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// The exception as E, or none when there is none or it is of another type.
template <class E> std::optional<E> thrownAs(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& caught) {
        return caught;
    } catch (...) {
    }
    return std::nullopt;
}

// The exception's what(), for failure messages.
std::string describe(const std::exception_ptr& error);

namespace detail {

// What a task ended with. The coroutine that watches the task owns a share:
// when the deadline passes first it lives on, and its late ending must not
// write into a caller that has returned.
template <class T> struct Settled {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool done = false;
};

template <class T, class Start>
QCoro::Task<> settle(Start start, std::shared_ptr<Settled<T>> settled) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await start();
            settled->value.emplace();
        } else {
            settled->value.emplace(co_await start());
        }
    } catch (...) {
        settled->error = std::current_exception();
    }
    settled->done = true;
}

// Starts the task start makes and runs the event loop until it ends or the
// deadline passes.
template <class T, class Start>
std::shared_ptr<Settled<T>> settleWithin(Start start, std::chrono::milliseconds deadline) {
    auto settled = std::make_shared<Settled<T>>();
    // The watcher's handle may go: a coroutine that has not ended is only
    // detached by it, and frees itself when it ends.
    settle<T>(std::move(start), settled);
    waitUntil([&settled] { return settled->done; }, static_cast<int>(deadline.count()));
    return settled;
}

} // namespace detail

// Runs task until it ends and returns its value, rethrowing what it threw;
// throws TaskDeadlineExceeded when the deadline passes first.
template <class T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = defaultTaskDeadline) {
    auto settled = detail::settleWithin<T>(
        [task = std::move(task)]() mutable { return std::move(task); }, deadline);
    if (!settled->done)
        throw TaskDeadlineExceeded(deadline);
    if (settled->error)
        std::rethrow_exception(settled->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*settled->value);
}

// What a task ended with: its value, or what it threw.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    double seconds = 0; // from start to end

    template <class E> std::optional<E> errorAs() const { return thrownAs<E>(error); }
    std::string errorText() const { return describe(error); }
};

// Starts the task start makes; outcome and done fill in when it ends, also
// when it throws. For running several tasks at once; outcome and done must
// outlive the task.
template <class T>
QCoro::Task<> runInto(std::function<QCoro::Task<T>()> start, Outcome<T>& outcome, bool& done) {
    try {
        QCoro::Task<T> task = start();
        outcome.value.emplace(co_await task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    done = true;
}

// Runs the task start makes until it ends, and records how; a task that has
// not ended by the deadline fails the test and leaves the outcome empty.
template <class T>
Outcome<T> runToEnd(std::function<QCoro::Task<T>()> start, int timeoutMs = 90000) {
    QElapsedTimer timer;
    timer.start();
    const auto settled =
        detail::settleWithin<T>(std::move(start), std::chrono::milliseconds(timeoutMs));
    Outcome<T> outcome;
    outcome.seconds = timer.elapsed() / 1000.0;
    EXPECT_TRUE(settled->done) << "the task never ended";
    if (settled->done) {
        outcome.value = std::move(settled->value);
        outcome.error = settled->error;
    }
    return outcome;
}

// Runs task, already started, until it ends.
template <class T> Outcome<T> finish(QCoro::Task<T> task, int timeoutMs = 30000) {
    return runToEnd<T>([&task] { return std::move(task); }, timeoutMs);
}

} // namespace orvane::testing
