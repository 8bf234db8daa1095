// One request of the player for a resource in a custom URL scheme, handed to
// the scheme's delegate. It is finished exactly once, from any thread: with
// the resource's bytes or with an error.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace orvane {

class LoadingRequest {
public:
    struct Answer {
        int status = 200; // an HTTP status: 200, or the error's
        QByteArray contentType;
        QByteArray body; // the resource, or the error's text
    };

    explicit LoadingRequest(QString url) : url_(std::move(url)) {}

    // The address in its own scheme, e.g. "orvane-dash://<id>/master.m3u8",
    // exactly as the player asked for it (host case kept, query encoded).
    const QString& url() const { return url_; }

    // The whole resource at once: the player's byte ranges are not honoured.
    // Returns false (and changes nothing) when the request was finished before.
    bool finishLoading(QByteArray data, QByteArray contentType);
    // status: 404 when the resource does not exist, 502 when its source failed.
    bool finishLoading(int status, const QString& error);

    bool isFinished() const;
    // The answer once finished; none when the time ran out first.
    std::optional<Answer> waitForAnswer(std::chrono::milliseconds timeout) const;

private:
    bool finish(Answer answer);

    const QString url_;
    mutable std::mutex lock_;
    mutable std::condition_variable finished_;
    std::optional<Answer> answer_;
};

} // namespace orvane
