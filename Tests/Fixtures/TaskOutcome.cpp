/*
 * Waits on the Qt event loop by polling a condition against a deadline, and turns exceptions into
 * text for failure messages.
 */
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QThread>

namespace orvane::testing {

TaskDeadlineExceeded::TaskDeadlineExceeded(std::chrono::milliseconds deadline)
    : std::runtime_error("the task did not end within " + std::to_string(deadline.count()) +
                         " ms") {}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds gives true even with
        // a timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

std::string describe(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!error)
        return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
    }
    return "unknown error";
}

} // namespace orvane::testing
