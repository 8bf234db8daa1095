// A one-shot outcome (reply bytes or an error) handed from any thread to the
// coroutine that awaits it. The awaiting coroutine resumes on its own
// thread's event loop, never on the thread that completed it.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <exception>

namespace orvane {

class Completion {
public:
    struct Outcome {
        QByteArray bytes;
        std::exception_ptr error;
    };

    Completion();
    Completion(Completion&&) = default;
    Completion& operator=(Completion&&) = default;
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    QFuture<Outcome> future() { return promise_.future(); }

    // The first of these counts; a completion dropped without either fails
    // its awaiter with "Engine not running".
    void succeed(QByteArray bytes);
    void fail(std::exception_ptr error);

    // Awaits the outcome: the bytes, or the error rethrown.
    static QCoro::Task<QByteArray> result(QFuture<Outcome> future);

private:
    void finish(Outcome outcome);

    QPromise<Outcome> promise_;
    bool done_ = false;
};

} // namespace orvane
