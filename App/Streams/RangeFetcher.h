// Saves a DASH representation to a file for the download manager: fixed
// chunks fetched by the "&range=" query (status 200 and exactly the asked
// length), several at once, each written at its own offset of a file sized
// up front, each retried up to three times.
#pragma once

#include "Platform/Async/Clock.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

namespace orvane {

struct RangeFetchOptions {
    std::stop_token stop;
    Clock* clock = nullptr; // the pauses between attempts; default: the system clock
};

class RangeFetcher {
public:
    struct Chunk {
        std::int64_t first = 0;
        std::int64_t last = 0; // inclusive
        bool operator==(const Chunk&) const = default;
    };

    // Called once per finished chunk with its byte count, from the fetching
    // threads, several at once.
    using Progress = std::function<void(std::int64_t bytes)>;

    using Options = RangeFetchOptions;

    static constexpr int defaultParallel = 6;
    static constexpr std::int64_t defaultChunk = 4 * 1024 * 1024;

    // The ranges that cover 0 .. bytes - 1 in order, chunk bytes each but
    // the last.
    static std::vector<Chunk> chunks(std::int64_t bytes, std::int64_t chunk);

    // Fetches bytes 0 .. bytes - 1 of url (which already carries a query)
    // into path with at most parallel requests in flight. Blocks. Throws the
    // first chunk's error after its fourth attempt (the others are
    // cancelled), StreamError fileWriteFailed when path cannot be created or
    // sized, HttpError cancelled on stop. A failed download leaves the file
    // behind at its full length; removing it is the caller's business.
    static void download(const QString& url, std::int64_t bytes, const QString& path, int parallel,
                         std::int64_t chunk, const Progress& progress, const Options& options = {});
    // download on a worker thread, awaited from the main thread.
    static QCoro::Task<void> downloadAsync(QString url, std::int64_t bytes, QString path,
                                           int parallel, std::int64_t chunk, Progress progress,
                                           std::stop_token stop = {});

    RangeFetcher() = delete;
};

} // namespace orvane
