// The one HTTP client of the application, over libcurl. Only http and https
// addresses are fetched, also after redirects. A fetch blocks the calling
// worker thread (fetch) or is awaited from the main thread (fetchAsync).
// Request headers are never logged: the engine's and the site's headers may
// carry cookies and tokens.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

class QThreadPool;

namespace orvane {

struct ByteRange {
    qint64 first = 0;
    std::optional<qint64> last; // inclusive; none: to the end
};

struct HttpResponse;

struct HttpRequest {
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<ByteRange> range;
    // Whole transfer; zero: no limit.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
    // Abort when no byte arrived for this long; zero: no limit.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    bool followRedirects = true;
    // Only https, for the address and every redirect (signed downloads).
    bool httpsOnly = false;
    // Body kept in memory up to this size; a larger body fails with tooLarge.
    qint64 maxBodyBytes = 256LL * 1024 * 1024;
    // The transfer ends once this many body bytes are in and the response
    // holds just them, as if the body ended there: for an answer that may
    // carry more than was asked for (a server that ignores the range and
    // sends the whole file). A body of at most this size ends as usual.
    std::optional<qint64> readAtMost;
    // When valid, the body is written to this descriptor instead of memory.
    int outputFd = -1;
    // Called once on the fetching thread with the final response's status
    // and headers (no body yet) before the first body byte is taken, or at
    // the end for a response without a body.
    std::function<void(const HttpResponse& head)> onHead;
    // When set, the body is handed here piece by piece instead of being kept;
    // false ends the transfer with writeFailed.
    std::function<bool(const char* data, qint64 size)> onData;
    // Called on the fetching thread with bytes received and the expected
    // total (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> progress;
    std::stop_token stop;
};

struct HttpResponse {
    int status = 0;
    QUrl url; // after redirects
    QByteArray body;
    qint64 bytesReceived = 0; // body bytes taken, at most readAtMost
    // Names lower-case; a repeated header keeps its last value.
    std::map<QByteArray, QByteArray> headers;

    bool ok() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
};

class HttpError : public std::runtime_error {
public:
    enum class Kind { refusedScheme, timedOut, cancelled, tooLarge, writeFailed, network };
    HttpError(Kind kind, const QString& message);
    Kind kind() const { return kind_; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind kind_;
};

namespace Http {

bool isWebScheme(const QUrl& url); // http or https

// Blocks until the response is complete. Throws HttpError; an HTTP error
// status is a response, not an exception.
HttpResponse fetch(const HttpRequest& request);

// A network failure of a connection that could not be made or was lost on
// the way: no host or proxy found, nothing or only part of an answer, a
// broken send or receive.
bool isConnectionLoss(const HttpError& error);

// fetch on the HTTP worker pool, awaited from the calling (main) thread.
QCoro::Task<HttpResponse> fetchAsync(HttpRequest request);

// The pool the asynchronous fetches run on, separate from the global pool so
// that waiting on the network never starves computing work.
QThreadPool* workerPool();

} // namespace Http
} // namespace orvane
