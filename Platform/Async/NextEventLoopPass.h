// Resumes a coroutine from the event loop's next pass (a zero timer) instead
// of inside the signal, future or transfer completion that resumed it: code
// that nests a modal loop (a dialog's exec()) must not run inside another
// object's notification, which could then not finish until the dialog closes.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <coroutine>

namespace orvane {

struct NextEventLoopPass {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const {
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

// co_await nextEventLoopPass();
inline NextEventLoopPass nextEventLoopPass() {
    return {};
}

} // namespace orvane
