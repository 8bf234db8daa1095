/*
 * Serves one upstream file through a stream address registered with the resource loader. Each
 * request to that address creates a Transfer, whose own thread fetches from upstream while the
 * loader pulls pieces through the answer's read function. The two sides share a buffer guarded by
 * one mutex and one condition variable, so a slow reader holds the fetch back. The answer waits
 * for the upstream's head, since status and lengths come from it. Destroying the relay removes the
 * address and asks running fetches to stop.
 */
#include "Downloads/DownloadRelay.h"

#include "Platform/Http/HttpClient.h"
#include "Platform/ResourceLoader/ResourceLoader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace orvane {

// Shared by the relay and its stream handler. The address and headers are filled in before the
// handler is registered and not changed afterwards, so requests read them without a lock.
struct DownloadRelay::Source {
    QUrl upstream;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::stop_source closed; // ends every transfer when the relay goes
};

namespace {

constexpr qint64 bufferLimit = 4 * 1024 * 1024;

// "bytes=first-" or "bytes=first-last"; none for anything else.
std::optional<ByteRange> parseRange(const std::string& header) {
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string span = header.substr(prefix.size());
    const std::size_t dash = span.find('-');
    // A suffix range such as "bytes=-500" and a list such as "bytes=0-9,20-29" are refused here;
    // the caller then fetches without a range.
    if (dash == std::string::npos || dash == 0 || span.find(',') != std::string::npos)
        return std::nullopt;
    bool ok = false;
    const qint64 first = QByteArray::fromStdString(span.substr(0, dash)).toLongLong(&ok);
    if (!ok || first < 0)
        return std::nullopt;
    // "bytes=500-" keeps the open end, while "bytes=0-499" sets last to 499, both ends included.
    ByteRange range{first, std::nullopt};
    if (dash + 1 < span.size()) {
        const qint64 last = QByteArray::fromStdString(span.substr(dash + 1)).toLongLong(&ok);
        if (!ok || last < first)
            return std::nullopt;
        range.last = last;
    }
    return range;
}

// One relayed request: the upstream transfer on a thread of its own fills a
// bounded buffer that the loader's thread drains into the socket.
class Transfer {
public:
    Transfer(const DownloadRelay::Source& source, std::optional<ByteRange> range) {
        HttpRequest request;
        request.url = source.upstream;
        request.headers = source.headers;
        request.range = range;
        request.timeout = std::chrono::milliseconds(0);
        request.stallTimeout = std::chrono::seconds(60);
        request.stop = source.closed.get_token();
        request.onHead = [this](const HttpResponse& head) {
            const std::lock_guard guard(lock_);
            head_ = head;
            changed_.notify_all();
        };
        request.onData = [this](const char* data, qint64 size) {
            std::unique_lock guard(lock_);
            // Holds the fetch back while the buffer is full. The limit is tested before adding, so
            // the buffer may exceed 4 MiB by up to one piece. The wait must also end on
            // abandoned_, or the destructor's join would never return.
            changed_.wait(guard, [&] { return abandoned_ || buffered_ < bufferLimit; });
            if (abandoned_)
                return false;
            pieces_.emplace_back(data, static_cast<std::size_t>(size));
            buffered_ += size;
            changed_.notify_all();
            return true;
        };
        thread_ = std::thread([this, request = std::move(request)] {
            // A failure ends the body early; the client sees it fall short
            // of the announced length.
            try {
                Http::fetch(request);
            } catch (...) {
            }
            // Reached after success and failure alike; without ended_, head() and read() could
            // wait forever.
            const std::lock_guard guard(lock_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~Transfer() {
        {
            const std::lock_guard guard(lock_);
            abandoned_ = true;
            changed_.notify_all();
        }
        // The callbacks and the thread use this object's members, so the thread must finish before
        // they are destroyed. The lock is released first because the thread needs it to end.
        thread_.join();
    }

    // The upstream's head, or none when the transfer failed before it.
    std::optional<HttpResponse> head() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return head_.has_value() || ended_; });
        return head_;
    }
    // The next piece of the body; false at its end.
    bool read(std::string& piece) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return !pieces_.empty() || ended_; });
        // Pieces still buffered when the fetch ends are handed out first; only an empty buffer
        // after the end means false.
        if (pieces_.empty())
            return false;
        piece = std::move(pieces_.front());
        pieces_.pop_front();
        buffered_ -= static_cast<qint64>(piece.size());
        // Room was made, so a fetch waiting in onData can go on.
        changed_.notify_all();
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<HttpResponse> head_;
    std::deque<std::string> pieces_;
    qint64 buffered_ = 0;
    bool ended_ = false;
    bool abandoned_ = false;
    std::thread thread_; // last: started once the rest exists
};

} // namespace

DownloadRelay::DownloadRelay(ResourceLoader& loader, QUrl upstream,
                             std::map<QString, QString> headers)
    : loader_(loader), source_(std::make_shared<Source>()) {
    source_->upstream = std::move(upstream);
    for (const auto& [name, value] : headers)
        source_->headers.emplace_back(name.toUtf8(), value.toUtf8());
    // A weak pointer, so that the handler held by the loader does not keep the source and its
    // private headers alive after the relay is gone.
    const std::weak_ptr<Source> weak = source_;
    address_ = loader_.addStream([weak](const std::optional<std::string>& rangeHeader) {
        ResourceLoader::StreamAnswer answer;
        const std::shared_ptr<Source> source = weak.lock();
        if (!source || source->closed.stop_requested()) {
            answer.status = 404;
            return answer;
        }
        const std::optional<ByteRange> range =
            rangeHeader ? parseRange(*rangeHeader) : std::nullopt;
        // Shared with the answer's read function below: the transfer lives as long as that
        // function does, and dropping its last copy abandons the fetch. On the early 502 return it
        // ends at once.
        auto transfer = std::make_shared<Transfer>(*source, range);
        const std::optional<HttpResponse> head = transfer->head();
        if (!head) {
            answer.status = 502;
            return answer;
        }
        answer.status = head->status;
        if (const QByteArray type = head->header("content-type"); !type.isEmpty())
            answer.contentType = type.toStdString();
        for (const char* name : {"content-range", "accept-ranges"})
            if (const QByteArray value = head->header(name); !value.isEmpty())
                answer.headers.emplace_back(name, value.toStdString());
        bool ok = false;
        const qint64 length = head->header("content-length").toLongLong(&ok);
        // With a content encoding the announced length counts encoded bytes, which need not match
        // the body passed on, so no length is given.
        if (ok && head->header("content-encoding").isEmpty())
            answer.length = length;
        answer.read = [transfer](std::string& piece) {
            return transfer->read(piece);
        };
        return answer;
    });
}

DownloadRelay::~DownloadRelay() {
    // The address goes first, so that no new request arrives for a source that is being stopped.
    loader_.removeStream(address_);
    source_->closed.request_stop();
}

} // namespace orvane
