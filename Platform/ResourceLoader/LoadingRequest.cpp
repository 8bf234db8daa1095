/*
 * Both finishLoading forms build an Answer for finish, which keeps the first one under the lock,
 * turns later ones away and wakes all waiters; waitForAnswer returns a copy, so the answer can be
 * read again.
 */
#include "Platform/ResourceLoader/LoadingRequest.h"

namespace orvane {

bool LoadingRequest::finishLoading(QByteArray data, QByteArray contentType) {
    return finish(Answer{200, std::move(contentType), std::move(data)});
}

bool LoadingRequest::finishLoading(int status, const QString& error) {
    // A status below 400 would not read as an error, so it becomes 502: 200 turns into 502, while
    // 404 stays.
    return finish(Answer{status < 400 ? 502 : status, "text/plain; charset=utf-8", error.toUtf8()});
}

bool LoadingRequest::finish(Answer answer) {
    {
        const std::lock_guard guard(lock_);
        if (answer_)
            return false;
        answer_ = std::move(answer);
    }
    finished_.notify_all();
    return true;
}

bool LoadingRequest::isFinished() const {
    const std::lock_guard guard(lock_);
    return answer_.has_value();
}

std::optional<LoadingRequest::Answer>
LoadingRequest::waitForAnswer(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    if (!finished_.wait_for(guard, timeout, [this] { return answer_.has_value(); }))
        return std::nullopt;
    return answer_;
}

} // namespace orvane
