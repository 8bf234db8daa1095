#include "Resolver/Completion.h"

#include "Resolver/ResolverError.h"

#include <QCoroFuture>

namespace orvane {

Completion::Completion() {
    promise_.start();
}

void Completion::succeed(QByteArray bytes) {
    finish(Outcome{std::move(bytes), nullptr});
}

void Completion::fail(std::exception_ptr error) {
    finish(Outcome{{}, std::move(error)});
}

void Completion::finish(Outcome outcome) {
    if (done_)
        return;
    done_ = true;
    promise_.addResult(std::move(outcome));
    promise_.finish();
}

QCoro::Task<QByteArray> Completion::result(QFuture<Outcome> future) {
    // Waiting on the void view never rethrows and copes with a promise that
    // was dropped without a result.
    QFuture<void> finished(future);
    co_await finished;
    if (future.resultCount() == 0)
        throw ResolverError::failed(QStringLiteral("Engine not running"));
    Outcome outcome = future.result();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.bytes;
}

} // namespace orvane
