/*
 * Downloads one address into one file by fetching byte ranges in parallel. The file is created at
 * its full size first, then worker threads take chunk numbers from a shared counter, fetch each
 * range with retries and write it at its own offset. The threads share one descriptor and one stop
 * source, so the first failure or the caller's stop ends the others too. Success is decided after
 * all threads are joined: a stored failure is rethrown, and an unfinished chunk count means
 * cancellation.
 */
#include "Streams/RangeFetcher.h"

#include "Platform/Async/Worker.h"
#include "Platform/Core/UniqueFd.h"
#include "Platform/Http/HttpClient.h"
#include "Streams/SegmentIndex.h"
#include "Streams/StreamError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

constexpr int attemptsPerChunk = 4;
// Multiplied by the number of the failed attempt: the waits are 400, 800 and 1200 ms, and the
// fourth failure is final.
constexpr auto pauseStep = std::chrono::milliseconds(400);

StreamError writeError(const QString& what, const QString& path, int error) {
    return StreamError(
        StreamError::Kind::fileWriteFailed,
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// An empty file of its own at path: whatever was there (a symbolic link
// too) is replaced, never written through.
UniqueFd createSized(const QString& path, std::int64_t bytes) {
    const QByteArray native = path.toLocal8Bit();
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        throw writeError(QStringLiteral("Could not replace"), path, errno);
    // With O_EXCL, a file that appears at the path after the unlink makes the open fail instead of
    // being reused.
    UniqueFd fd(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd)
        throw writeError(QStringLiteral("Could not create"), path, errno);
    // Chunks finish in any order, so the full length is set up front. The file's size therefore
    // says nothing about how much has arrived.
    if (::ftruncate(fd.get(), bytes) != 0)
        throw writeError(QStringLiteral("Could not size"), path, errno);
    return fd;
}

// pwrite puts each chunk at its own offset without a shared file position,
// so concurrent chunks need no lock between seek and write.
void writeAt(int fd, const QByteArray& data, std::int64_t offset, const QString& path) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.constData() + done, static_cast<size_t>(data.size() - done),
                     static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO stands in for it. A short write just advances done
        // and loops for the rest.
        if (n <= 0)
            throw writeError(QStringLiteral("Could not write"), path, n < 0 ? errno : EIO);
        done += n;
    }
}

void fetchChunk(const QString& url, const RangeFetcher::Chunk& chunk, int fd, const QString& path,
                std::stop_token stop, Clock& clock) {
    // Both ends are inclusive, hence the + 1: 0 to 3 is four bytes.
    const std::int64_t length = chunk.last - chunk.first + 1;
    for (int attempt = 0;; ++attempt) {
        try {
            const QByteArray body = SegmentIndex::fetchRange(
                url, chunk.first, chunk.last,
                {.stop = stop, .maxBytes = length, .readAtMost = std::nullopt});
            // A short body would leave zeros in the presized file, so it counts as a failed
            // attempt.
            if (body.size() != length)
                throw StreamError(
                    StreamError::Kind::cannotParseResponse,
                    QStringLiteral("The server sent %1 of %2 bytes").arg(body.size()).arg(length));
            writeAt(fd, body, chunk.first, path);
            return;
        } catch (...) {
            // Rethrows the error of the last attempt itself. After a stop there is no point in
            // trying again.
            if (attempt == attemptsPerChunk - 1 || stop.stop_requested())
                throw;
        }
        if (!clock.sleepFor(pauseStep * (attempt + 1), stop))
            throw HttpError(HttpError::Kind::cancelled,
                            QStringLiteral("The download was cancelled"));
    }
}

} // namespace

std::vector<RangeFetcher::Chunk> RangeFetcher::chunks(std::int64_t bytes, std::int64_t chunk) {
    std::vector<Chunk> list;
    if (chunk <= 0)
        return list;
    // Rounds up: 10 bytes in chunks of 4 give (10 + 3) / 4 = 3 entries, 0-3, 4-7 and 8-9.
    list.reserve(static_cast<std::size_t>((bytes + chunk - 1) / chunk));
    for (std::int64_t first = 0; first < bytes; first += chunk)
        list.push_back({first, std::min(first + chunk, bytes) - 1});
    return list;
}

// Blocks until every worker has ended. Progress receives the byte count of each finished chunk on
// the worker threads, possibly several at once, so it must tolerate concurrent calls and must not
// throw.
void RangeFetcher::download(const QString& url, std::int64_t bytes, const QString& path,
                            int parallel, std::int64_t chunk, const Progress& progress,
                            const Options& options) {
    if (bytes < 0 || parallel < 1 || chunk < 1)
        throw std::invalid_argument(
            "RangeFetcher::download needs bytes >= 0, parallel >= 1 and chunk >= 1");
    const UniqueFd fd = createSized(path, bytes);
    const std::vector<Chunk> list = chunks(bytes, chunk);
    // Zero bytes is a valid download that leaves an empty file.
    if (list.empty())
        return;
    Clock& clock = options.clock ? *options.clock : Clock::system();

    // The first failure, or the caller, stops every chunk in flight.
    std::stop_source cancel;
    // If the caller has already asked to stop, this runs at once and the workers return without
    // fetching.
    const std::stop_callback forward(options.stop, [&cancel] { cancel.request_stop(); });
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex failureLock;
    std::exception_ptr failure;

    const auto work = [&] {
        for (;;) {
            // The atomic increment hands each index to exactly one worker.
            const std::size_t i = next.fetch_add(1);
            if (i >= list.size() || cancel.stop_requested())
                return;
            try {
                fetchChunk(url, list[i], fd.get(), path, cancel.get_token(), clock);
            } catch (...) {
                const std::lock_guard guard(failureLock);
                // Chunks cancelled because of the first failure throw as well, and must not
                // replace it.
                if (!failure)
                    failure = std::current_exception();
                cancel.request_stop();
                return;
            }
            finished.fetch_add(1);
            if (progress)
                progress(list[i].last - list[i].first + 1);
        }
    };
    {
        std::vector<std::jthread> workers;
        const std::size_t count = std::min(list.size(), static_cast<std::size_t>(parallel));
        workers.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            workers.emplace_back(work);
    } // joined here
    if (failure)
        std::rethrow_exception(failure);
    // A worker that sees the stop between chunks returns without an exception, so the count is
    // what reveals the gap.
    if (finished.load() != list.size())
        throw HttpError(HttpError::Kind::cancelled, QStringLiteral("The download was cancelled"));
}

// Takes its arguments by value and moves them into the job, so nothing refers to the caller's
// objects while the coroutine is suspended.
QCoro::Task<void> RangeFetcher::downloadAsync(QString url, std::int64_t bytes, QString path,
                                              int parallel, std::int64_t chunk, Progress progress,
                                              std::stop_token stop) {
    QCoro::Task<void> work = runOnWorker(
        [url = std::move(url), bytes, path = std::move(path), parallel, chunk,
         progress = std::move(progress), stop] {
            download(url, bytes, path, parallel, chunk, progress, Options{stop, nullptr});
        },
        Http::workerPool());
    co_await std::move(work);
}

} // namespace orvane
