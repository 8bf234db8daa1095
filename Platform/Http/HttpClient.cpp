/*
 * Runs blocking HTTP transfers through libcurl and turns their outcome into an HttpResponse or an
 * HttpError. fetch checks the address, sets up the calling thread's handle and gives the callbacks
 * a Transfer that lives on its own stack. While easyPerform runs, onHeader collects headers,
 * onBody passes the body to a callback, a descriptor or memory, and onProgress polls the stop
 * token. A callback can only tell curl to stop, so onBody notes the reason in the Transfer, and
 * fetch reads it afterwards to choose between an answer and an error. fetchAsync runs the same
 * fetch on a separate thread pool.
 */
#include "Platform/Http/HttpClient.h"

#include "Platform/Async/Worker.h"
#include "Platform/Http/CurlLibrary.h"

#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace orvane {

HttpError::HttpError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind) {}

QByteArray HttpResponse::header(const QByteArray& name) const {
    // onHeader stores names in lower case, so the lookup has to fold the name too. A missing
    // header gives an empty array, which isEmpty cannot tell from a header sent without a value.
    const auto it = headers.find(name.toLower());
    return it == headers.end() ? QByteArray() : it->second;
}

namespace Http {
namespace {

// A machine without libcurl fails each fetch, never the application.
const CurlLibrary& loadedCurl() {
    // Callers of fetch expect HttpError, so the loader's plain runtime_error is translated here,
    // with its text kept in the message.
    try {
        return CurlLibrary::load();
    } catch (const std::runtime_error& error) {
        throw HttpError(HttpError::Kind::network,
                        QStringLiteral("Could not start a download: %1")
                            .arg(QString::fromLocal8Bit(error.what())));
    }
}

// Only made once the library is loaded.
struct EasyDeleter {
    void operator()(CURL* handle) const { CurlLibrary::load().easyCleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { CurlLibrary::load().slistFreeAll(list); }
};

// The context behind every callback's void pointer. It holds references into fetch's frame, so it
// is valid only while that call runs. The callbacks run on the thread inside easyPerform, so the
// flags need no lock.
struct Transfer {
    const CurlLibrary& curl;
    CURL* handle;
    const HttpRequest& request;
    HttpResponse& response;
    bool reserved = false;
    bool tooLarge = false;
    bool enough = false; // readAtMost bytes are in and more came
    bool writeFailed = false;
    // Copied at the point of failure, because later calls may overwrite errno before fetch builds
    // the message.
    int writeErrno = 0;
    bool headDelivered = false;
};

// Reached from onBody before the first piece is handed on, and from fetch after a success that may
// have had no body. The flag makes the second call harmless. A transfer that fails before its
// first body byte never reports a head.
void deliverHead(Transfer& transfer) {
    if (transfer.headDelivered)
        return;
    transfer.headDelivered = true;
    if (!transfer.request.onHead)
        return;
    // The status is asked of curl here because fetch fills it in only after the transfer. The url
    // is likewise set only then, so onHead still sees it empty when called from onBody.
    long status = 0;
    transfer.curl.easyGetinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    transfer.request.onHead(transfer.response);
}

// Curl takes any return value other than the delivered size as a failure and ends with
// CURLE_WRITE_ERROR. Each early return of 0 therefore sets a flag first, so that fetch can tell
// the cases apart.
size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t delivered = size * count;
    size_t length = delivered;
    // More than the bytes asked for: the rest is never read.
    bool cut = false;
    if (const std::optional<qint64>& wanted = transfer.request.readAtMost) {
        // With readAtMost 1000, 900 bytes in and 300 delivered, room is 100: 100 bytes are taken
        // and the piece is cut. A piece of exactly 100 is not cut, and the transfer goes on until
        // it ends or more arrives.
        const qint64 room = std::max<qint64>(0, *wanted - transfer.response.bytesReceived);
        if (static_cast<qint64>(delivered) > room) {
            cut = true;
            length = static_cast<size_t>(room);
        }
    }
    deliverHead(transfer);
    if (transfer.request.onData) {
        // Length is 0 when the limit was reached exactly by the piece before; the callback is then
        // not bothered with an empty piece. No system call failed when it returns false, so EPIPE
        // supplies the error text.
        if (length > 0 && !transfer.request.onData(data, static_cast<qint64>(length))) {
            transfer.writeFailed = true;
            transfer.writeErrno = EPIPE;
            return 0;
        }
    } else if (transfer.request.outputFd >= 0) {
        size_t done = 0;
        // write may accept fewer bytes than offered, so the loop continues from what was taken.
        // After a failure the descriptor may already hold part of the piece, though bytesReceived
        // does not count it.
        while (done < length) {
            const ssize_t n = ::write(transfer.request.outputFd, data + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                transfer.writeFailed = true;
                transfer.writeErrno = errno;
                return 0;
            }
            done += static_cast<size_t>(n);
        }
    } else {
        if (!transfer.reserved) {
            // One allocation for the announced size instead of repeated
            // doubling, which would hold up to twice the body at a time.
            transfer.reserved = true;
            curl_off_t announced = -1;
            transfer.curl.easyGetinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (transfer.request.readAtMost && announced > *transfer.request.readAtMost)
                announced = *transfer.request.readAtMost;
            // The announced size is only a hint: an unknown one stays at or below zero, and one
            // above maxBodyBytes reserves nothing, so a server's claim alone cannot cause a huge
            // allocation.
            if (announced > 0 && announced <= transfer.request.maxBodyBytes)
                transfer.response.body.reserve(static_cast<qsizetype>(announced));
        }
        // Checked before appending, so the body never exceeds the limit; one of exactly
        // maxBodyBytes passes. Bodies going to onData or a descriptor are not held to it.
        if (transfer.response.body.size() + static_cast<qint64>(length) >
            transfer.request.maxBodyBytes) {
            transfer.tooLarge = true;
            return 0;
        }
        transfer.response.body.append(data, static_cast<qsizetype>(length));
    }
    transfer.response.bytesReceived += static_cast<qint64>(length);
    if (cut) {
        // Taking less than was delivered ends the transfer; fetch answers
        // with what is in as a complete response.
        transfer.enough = true;
        return 0;
    }
    return delivered;
}

// Curl calls this once per header line, including the status line and the blank line at the end,
// which has no colon and is ignored. Splitting at the first colon keeps later ones in the value:
// "X-Time: 10:30" is stored as "x-time" with "10:30".
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t length = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or a 100 Continue) starts afresh.
        transfer.response.headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        transfer.response.headers[line.left(colon).trimmed().toLower()] =
            line.mid(colon + 1).trimmed();
    }
    // Ignored lines must be reported as consumed too, or curl would abort the transfer.
    return length;
}

// Curl also calls this while no data moves, so a stop request is noticed during a stall. A nonzero
// return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which fetch reports as cancelled. Curl
// gives an unknown total as 0, passed on as -1.
int onProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.request.stop.stop_requested())
        return 1;
    if (transfer.request.progress)
        transfer.request.progress(received, total > 0 ? total : -1);
    return 0;
}

// First 0 with last 499 gives "0-499"; first 500 without a last gives "500-", meaning the rest of
// the file.
QString rangeText(const ByteRange& range) {
    QString text = QString::number(range.first) + QLatin1Char('-');
    if (range.last)
        text += QString::number(*range.last);
    return text;
}

} // namespace

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

HttpResponse fetch(const HttpRequest& request) {
    if (request.httpsOnly && request.url.scheme().toLower() != QLatin1String("https"))
        throw HttpError(HttpError::Kind::refusedScheme,
                        QStringLiteral("Only https addresses can be fetched here (%1)").arg(request.url.scheme()));
    if (!request.url.isValid() || !isWebScheme(request.url))
        throw HttpError(HttpError::Kind::refusedScheme,
                        QStringLiteral("Only http and https addresses can be fetched (%1)")
                            .arg(request.url.scheme().isEmpty() ? QStringLiteral("no scheme")
                                                                : request.url.scheme()));
    // A request may be cancelled while it waits for a pool thread; onProgress cannot see that
    // before the transfer starts, so it is caught here before curl is loaded.
    if (request.stop.stop_requested())
        throw HttpError(HttpError::Kind::cancelled, QStringLiteral("The download was cancelled"));
    const CurlLibrary& curl = loadedCurl();

    // One handle per thread, reset for every fetch: it keeps its connection
    // cache, so repeated requests to one host reuse their connections.
    thread_local std::unique_ptr<CURL, EasyDeleter> easy;
    // The reset drops every option, including pointers into the previous fetch's finished frame,
    // so all options must be set again below. Since the handle is shared by the whole thread, a
    // request's callbacks must not call fetch themselves.
    if (easy)
        curl.easyReset(easy.get());
    else
        easy.reset(curl.easyInit());
    if (!easy)
        throw HttpError(HttpError::Kind::network, QStringLiteral("Could not start a download"));
    CURL* handle = easy.get();

    HttpResponse response;
    Transfer transfer{curl, handle, request, response};

    const QByteArray url = request.url.toEncoded();
    curl.easySetopt(handle, CURLOPT_URL, url.constData());
    const char* protocols = request.httpsOnly ? "https" : "http,https";
    // Both lists are needed: the first governs the address itself, the second the targets of
    // redirects.
    curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl.easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl.easySetopt(handle, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for its timeouts, which would be unsuitable with several
    // threads fetching at once.
    curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl.easySetopt(handle, CURLOPT_USERAGENT, "Orvane");
    // Zero here selects curl's built-in connect timeout, unlike the other two timeouts, where zero
    // means no limit.
    curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connectTimeout.count()));
    curl.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    if (request.stallTimeout.count() > 0) {
        curl.easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Curl counts in whole seconds, so the time is rounded up: 1500 ms becomes (1500 + 999) /
        // 1000 = 2, and 30000 ms stays 30. Rounding down would turn 500 ms into 0, which switches
        // the check off.
        curl.easySetopt(
            handle, CURLOPT_LOW_SPEED_TIME,
            std::max(1L, static_cast<long>((request.stallTimeout.count() + 999) / 1000)));
    }
    // Larger reads than the 16 KiB default: fewer callbacks and writes for media.
    curl.easySetopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl.easySetopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl.easySetopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl.easySetopt(handle, CURLOPT_HEADERDATA, &transfer);
    // Progress calls are off by default; without this line onProgress would never run and the stop
    // token would go unheard during a transfer.
    curl.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl.easySetopt(handle, CURLOPT_XFERINFODATA, &transfer);

    // Curl keeps only a pointer to this list, so it must live until easyPerform has returned.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // A header with a line break would smuggle another header in.
        if (name.isEmpty() || name.contains('\r') || name.contains('\n') || name.contains('\0') ||
            value.contains('\r') || value.contains('\n') || value.contains('\0'))
            continue;
        const QByteArray line = name + ": " + value;
        // Appending copies the line and returns the head of the list, so ownership is released to
        // the call and taken back from its result. The first call starts from null and creates the
        // list.
        headers.reset(curl.slistAppend(headers.release(), line.constData()));
    }
    if (headers)
        curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers.get());
    QByteArray range;
    if (request.range) {
        range = rangeText(*request.range).toLatin1();
        curl.easySetopt(handle, CURLOPT_RANGE, range.constData());
    }

    const CURLcode result = curl.easyPerform(handle);
    // Read before the result is examined, because a transfer cut short by readAtMost is returned
    // as a normal response and needs its status and address as well.
    long status = 0;
    curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    char* effective = nullptr;
    curl.easyGetinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? QUrl::fromEncoded(effective) : request.url;
    if (result == CURLE_OK)
        deliverHead(transfer);

    // Must come before the switch, which would otherwise report this deliberate stop as an error.
    if (result == CURLE_WRITE_ERROR && transfer.enough)
        return response;
    switch (result) {
    case CURLE_OK:
        return response;
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw HttpError(HttpError::Kind::refusedScheme,
                        request.httpsOnly ? QStringLiteral("Refused to follow a redirect away from https")
                                          : QStringLiteral("Refused to follow a redirect away from http and https"));
    // Connect, whole-transfer and stall limits all end with this code.
    case CURLE_OPERATION_TIMEDOUT:
        throw HttpError(HttpError::Kind::timedOut,
                        QStringLiteral("The server did not answer in time"));
    case CURLE_ABORTED_BY_CALLBACK:
        throw HttpError(HttpError::Kind::cancelled, QStringLiteral("The download was cancelled"));
    // onBody's flags tell its own refusals apart; a write error without a flag falls through to
    // curl's general text.
    case CURLE_WRITE_ERROR:
        if (transfer.tooLarge)
            throw HttpError(HttpError::Kind::tooLarge, QStringLiteral("The response is too large"));
        if (transfer.writeFailed)
            throw HttpError(HttpError::Kind::writeFailed,
                            QStringLiteral("Could not write the download: %1")
                                .arg(QString::fromLocal8Bit(strerror(transfer.writeErrno))));
        [[fallthrough]];
    default:
        throw HttpError(HttpError::Kind::network, QString::fromUtf8(curl.easyStrerror(result)));
    }
}

// HttpError carries no curl code, so the message is compared with curl's texts for the codes
// below. This works only while fetch passes easyStrerror's text on unaltered for network failures.
bool isConnectionLoss(const HttpError& error) {
    if (error.kind() != HttpError::Kind::network)
        return false;
    // Such a failure carries curl's own text; without the library no
    // transfer was made.
    try {
        const CurlLibrary& curl = CurlLibrary::load();
        const QString message = error.message();
        for (const CURLcode code :
             {CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY, CURLE_GOT_NOTHING,
              CURLE_PARTIAL_FILE, CURLE_RECV_ERROR, CURLE_SEND_ERROR})
            if (message == QString::fromUtf8(curl.easyStrerror(code)))
                return true;
    } catch (const std::runtime_error&) {
    }
    return false;
}

// At most 24 fetches run at once and further ones queue; a request's timeouts start only when its
// fetch does. A thread idle for 30 seconds ends, and its curl handle and cached connections go
// with it.
QThreadPool* workerPool() {
    static QThreadPool pool;
    static std::once_flag configured;
    std::call_once(configured, [] {
        pool.setMaxThreadCount(24);
        pool.setExpiryTimeout(30000);
    });
    return &pool;
}

// The request is taken by value and moved into the work, so the caller's copy need not outlive the
// call. Its callbacks run on the pool thread, not on the awaiting one.
QCoro::Task<HttpResponse> fetchAsync(HttpRequest request) {
    // Named locals, not temporaries inside the co_await: g++ 12 destroys such
    // temporaries a second time when the coroutine resumes.
    auto work = [request = std::move(request)] {
        return fetch(request);
    };
    auto fetching = runOnWorker(std::move(work), workerPool());
    co_return co_await fetching;
}

} // namespace Http
} // namespace orvane
