// Running a coroutine task of the code under test to its end on this
// thread's Qt event loop, and reading what it ended with.
#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane::testing {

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

// What a task ended with: its value, or what it threw.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    double seconds = 0; // from start to end

    template <class E> std::optional<E> errorAs() const { return thrownAs<E>(error); }
    std::string errorText() const { return describe(error); }
};

// Starts the task start makes; outcome and done fill in when it ends.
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

// Runs the task start makes until it ends.
template <class T>
Outcome<T> runToEnd(std::function<QCoro::Task<T>()> start, int timeoutMs = 90000) {
    Outcome<T> outcome;
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    auto running = runInto(std::move(start), outcome, done);
    EXPECT_TRUE(waitUntil([&] { return done; }, timeoutMs)) << "the task never ended";
    outcome.seconds = timer.elapsed() / 1000.0;
    return outcome;
}

// Runs task, already started, until it ends.
template <class T> Outcome<T> finish(QCoro::Task<T> task, int timeoutMs = 30000) {
    return runToEnd<T>([&task] { return std::move(task); }, timeoutMs);
}

} // namespace orvane::testing
