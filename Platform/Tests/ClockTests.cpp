/*
 * Tests sleeping on the system clock and on a virtual clock, and running work on a worker thread.
 * The coroutine tests drive their tasks through runToEnd() or by moving a VirtualClock, whose time
 * passes only when a test advances it or a blocking sleep does. Sleeps return true when they ran
 * their course and false when a stop token ended them. Tests on the system clock allow wide
 * margins, while virtual ones check exact times.
 */
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Runs a coroutine to its end on a local event loop, rethrowing what it threw.
template <class T> T runToEnd(QCoro::Task<T> task) {
    return orvane::testing::waitForTask(std::move(task));
}

class AsyncTest : public ::testing::Test {
protected:
    // Declared before app, which keeps a reference to it for as long as it lives.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
};

} // namespace

TEST_F(AsyncTest, SystemSleepWaitsAndCanBeCancelled) {
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(runToEnd(Clock::system().sleep(50ms)));
    // Leaves 5 ms for a timer that fires a little early and for rounding to whole milliseconds.
    EXPECT_GE(elapsed.elapsed(), 45);

    std::stop_source stop;
    // Fires from the event loop that runToEnd() runs, so the stop arrives in the middle of the
    // sleep.
    QTimer::singleShot(20, [&] { stop.request_stop(); });
    elapsed.restart();
    EXPECT_FALSE(runToEnd(Clock::system().sleep(10s, stop.get_token())));
    EXPECT_LT(elapsed.elapsed(), 5000);

    EXPECT_FALSE(runToEnd(Clock::system().sleep(10s, stop.get_token()))) << "already stopped";
}

TEST_F(AsyncTest, VirtualClockWakesSleepersInDeadlineOrder) {
    VirtualClock clock;
    const Date start = clock.now();
    std::vector<int> woken;
    // The captures live in the lambda and not in the coroutine's frame, so sleeper has to outlive
    // the tasks it starts.
    auto sleeper = [&](int id, std::chrono::milliseconds d) -> QCoro::Task<> {
        if (co_await clock.sleep(d))
            woken.push_back(id);
    };
    // The deadlines run against the order of the calls: 5 s for 2, 1 h for 3 and 2 h for 1. Each
    // task runs up to its sleep at once, hence three sleepers before any time passes.
    auto a = sleeper(1, 2h);
    auto b = sleeper(2, 5s);
    auto c = sleeper(3, 1h);
    EXPECT_EQ(clock.sleeperCount(), 3u);
    // Passes 5 s and lands exactly on 1 h, so a deadline that is just reached counts as due.
    clock.advance(1h);
    EXPECT_EQ(woken, (std::vector<int>{2, 3}));
    // 1 h 59 min is still short of the last deadline; the next minute makes it 2 h, or 7200 s.
    clock.advance(59min);
    EXPECT_EQ(woken.size(), 2u);
    clock.advance(1min);
    EXPECT_EQ(woken, (std::vector<int>{2, 3, 1}));
    EXPECT_DOUBLE_EQ(clock.now().secondsSince(start), 7200);
}

TEST_F(AsyncTest, VirtualSleepStopsEarly) {
    VirtualClock clock;
    std::stop_source stop;
    std::optional<bool> result;
    auto sleeper = [&]() -> QCoro::Task<> { result = co_await clock.sleep(1h, stop.get_token()); };
    auto task = sleeper();
    stop.request_stop();
    // Gives a wake-up that comes through the event loop the chance to run before the result is
    // read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(AsyncTest, SystemBlockingSleepWaitsAndAStopFromAnotherThreadEndsIt) {
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(Clock::system().sleepFor(50ms));
    EXPECT_GE(elapsed.elapsed(), 45);

    std::stop_source stop;
    // Declared after stop, so it is joined before the stop source is destroyed.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    elapsed.restart();
    EXPECT_FALSE(Clock::system().sleepFor(10s, stop.get_token()));
    EXPECT_LT(elapsed.elapsed(), 5000);

    elapsed.restart();
    EXPECT_FALSE(Clock::system().sleepFor(10s, stop.get_token())) << "already stopped";
    EXPECT_LT(elapsed.elapsed(), 5000);
}

// Retry loops on worker threads pause through the same clock: in virtual time
// each pause passes at once, and the coroutine sleepers whose time it passes
// wake on the main thread, in deadline order.
TEST_F(AsyncTest, VirtualBlockingSleepsFromWorkersMoveTheTimeOn) {
    VirtualClock clock;
    const Date start = clock.now();
    QThread* main = QThread::currentThread();
    // Changed without a lock, which is sound only because the sleepers wake on the main thread;
    // allOnMain checks that.
    std::vector<int> woken;
    bool allOnMain = true;
    auto sleeper = [&](int id, std::chrono::milliseconds d) -> QCoro::Task<> {
        if (co_await clock.sleep(d))
            woken.push_back(id);
        allOnMain = allOnMain && QThread::currentThread() == main;
    };
    auto late = sleeper(1, 30s);
    auto early = sleeper(2, 3s);
    auto never = sleeper(3, 1h);

    std::vector<std::jthread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&clock] {
            for (int pause = 0; pause < 10; ++pause)
                EXPECT_TRUE(clock.sleepFor(400ms));
        });
    // Destroying a jthread joins it, so all 4 x 10 pauses are over here: 40 x 400 ms = 16 s.
    workers.clear();
    std::stop_source stopped;
    stopped.request_stop();
    // A sleep that is stopped beforehand neither moves the time nor appears in blockingSleeps(),
    // as the next two checks show.
    EXPECT_FALSE(clock.sleepFor(1h, stopped.get_token()));

    EXPECT_DOUBLE_EQ(clock.now().secondsSince(start), 16);
    EXPECT_EQ(clock.blockingSleeps(), std::vector<std::chrono::milliseconds>(40, 400ms));
    EXPECT_TRUE(woken.empty()) << "woken only on their own thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(woken, (std::vector<int>{2}));
    // 16 s + 14 s reaches the 30 s sleeper exactly; the one of 1 h is the sleeper still counted.
    clock.advance(14s);
    EXPECT_EQ(woken, (std::vector<int>{2, 1}));
    EXPECT_EQ(clock.sleeperCount(), 1u);
    EXPECT_TRUE(allOnMain);
}

TEST_F(AsyncTest, WorkRunsOffTheMainThreadAndItsErrorsComeBack) {
    QThread* main = QThread::currentThread();
    // Gives 42 only off the main thread; on it the result would be 0.
    const auto value = runToEnd(runOnWorker([main] { return QThread::currentThread() != main ? 42 : 0; }));
    EXPECT_EQ(value, 42);

    // Both the type and the text of the exception have to survive the way back from the worker.
    auto failing = []() -> QCoro::Task<bool> {
        try {
            co_await runOnWorker([]() -> int { throw std::invalid_argument("bad input"); });
        } catch (const std::invalid_argument& e) {
            co_return std::string(e.what()) == "bad input";
        }
        co_return false;
    };
    EXPECT_TRUE(runToEnd(failing()));

    // A unique_ptr cannot be copied, so this compiles only if the result is moved all the way.
    auto move_only = runToEnd(runOnWorker([] { return std::make_unique<int>(7); }));
    EXPECT_EQ(*move_only, 7);
}
