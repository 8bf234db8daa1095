/*
 * Checks the helpers that let plain test code wait for a coroutine and get back its value, its
 * exception or the fact that it never ended. Small coroutines play out each ending: a throw before
 * the first suspension, a throw or a value after the event loop resumed them, and no end at all.
 * The fixture's application object is needed because that resumption comes from a Qt timer. Upper
 * limits on the elapsed time tell an error that ends the wait from one noticed only at the
 * deadline.
 */
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <coroutine>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

class TaskOutcomeTest : public ::testing::Test {
protected:
    // QCoreApplication keeps a reference to argc, so this member must be declared before app and
    // outlive it.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
};

// Suspends the coroutine that awaits it and never resumes it.
struct NeverResumes {
    bool await_ready() const noexcept { return false; }
    // The handle is dropped, so nothing is left that could resume the coroutine.
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// Resumes the awaiting coroutine from the event loop after a moment.
struct ResumesLater {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        // The timer fires only while an event loop runs, so the waiting side has to keep one
        // going.
        QTimer::singleShot(20, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

QCoro::Task<int> throwsAtOnce() {
    throw std::invalid_argument("refused at once");
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself and never be stored in a task.
    co_return 0;
}

QCoro::Task<int> throwsAfterWaiting() {
    co_await ResumesLater{};
    throw std::invalid_argument("refused later");
}

QCoro::Task<> voidThrowsAfterWaiting() {
    co_await ResumesLater{};
    throw std::invalid_argument("refused later");
}

QCoro::Task<int> neverEnds() {
    co_await NeverResumes{};
    co_return 1;
}

// A value without a default constructor comes back as it was made.
struct Named {
    explicit Named(std::string text) : text(std::move(text)) {}
    std::string text;
};

QCoro::Task<Named> namedAfterWaiting() {
    co_await ResumesLater{};
    co_return Named("made");
}

} // namespace

TEST_F(TaskOutcomeTest, ThrowingTaskRethrowsWithoutWaitingForTheDeadline) {
    struct Case {
        const char* name;
        std::function<void()> wait;
        const char* message;
    };
    // The deadline of 60 s is far above the 10 s allowed below, so a case passes only if the
    // exception itself ends the wait.
    const std::vector<Case> cases = {
        {"throws before suspending", [] { waitForTask(throwsAtOnce(), 60s); }, "refused at once"},
        {"throws after resuming", [] { waitForTask(throwsAfterWaiting(), 60s); }, "refused later"},
        {"void task", [] { waitForTask(voidThrowsAfterWaiting(), 60s); }, "refused later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            c.wait();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_LT(elapsed.elapsed(), 10000);
    }
}

TEST_F(TaskOutcomeTest, ValueComesBackFromTheTask) {
    EXPECT_EQ(waitForTask(namedAfterWaiting()).text, "made");
}

TEST_F(TaskOutcomeTest, TaskThatNeverEndsFailsAtTheDeadline) {
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(waitForTask(neverEnds(), 300ms), TaskDeadlineExceeded);
    // The lower limit shows that the wait really lasted until the deadline and did not give up
    // early.
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_LT(elapsed.elapsed(), 10000);
}

TEST_F(TaskOutcomeTest, OutcomeRecordsTheErrorOrTheMissingEnd) {
    const Outcome<int> failed = runToEnd<int>(throwsAfterWaiting, 60000);
    EXPECT_FALSE(failed.value);
    // The std::string on the right makes this compare the text and not two pointers.
    EXPECT_EQ(failed.errorAs<std::invalid_argument>()->what(), std::string("refused later"));
    EXPECT_LT(failed.seconds, 10);

    // Passes only if the block yields exactly one non-fatal failure with this text. That one has
    // to come from runToEnd, so the EXPECT_FALSE inside must hold.
    EXPECT_NONFATAL_FAILURE(
        {
            const Outcome<int> unfinished = runToEnd<int>(neverEnds, 300);
            EXPECT_FALSE(unfinished.value || unfinished.error);
        },
        "the task never ended");
}
