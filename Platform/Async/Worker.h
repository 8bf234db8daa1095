// Runs blocking work on a worker thread and awaits its result from the main
// thread; an exception thrown by the work is rethrown to the awaiting
// coroutine unchanged. The awaiting coroutine always resumes from its
// thread's event loop, never straight on, so what follows an await runs
// after its caller has returned however fast the worker was.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace orvane {

namespace detail {
// Suspends and resumes from the current thread's event loop. Awaiting a
// future that is already finished would otherwise go on at once, inside
// whatever started the coroutine.
struct ResumeFromEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};
} // namespace detail

template <class F>
auto runOnWorker(F work, QThreadPool* pool = QThreadPool::globalInstance())
    -> QCoro::Task<std::invoke_result_t<F&>> {
    using Result = std::invoke_result_t<F&>;
    struct Outcome {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // Named, not a temporary inside co_await: g++ 12 can end temporaries of a
    // co_await expression before the coroutine resumes.
    QFuture<void> done = QtConcurrent::run(pool, [outcome, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome->value = true;
            } else {
                outcome->value.emplace(work());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await done;
    co_await detail::ResumeFromEventLoop{};
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

} // namespace orvane
