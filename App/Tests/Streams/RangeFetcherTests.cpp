// Fetching a representation in ranged chunks: the chunk list, the requests
// made, retries of failed and short chunks, the concurrency limit,
// cancellation and the destination file.
#include "FixtureServer.h"
#include "PatternFiles.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Testing/QtPrinters.h"
#include "Streams/RangeFetcher.h"
#include "Streams/StreamError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace orvane;
using namespace std::chrono_literals;
using fixtures::Fault;
using fixtures::FixtureServer;
using Chunk = RangeFetcher::Chunk;

namespace {

// The literal ranges in the tests below spell out a default chunk of 4194304 bytes, so changing
// defaultChunk means changing them too.
constexpr std::int64_t mib4 = RangeFetcher::defaultChunk;
// Deliberately not a multiple of the chunk size: two full chunks leave a last one of 1611392
// bytes.
constexpr std::int64_t trackSize = 10000000;

// Collects the progress calls, which come from several threads.
struct ProgressLog {
    std::mutex lock;
    std::vector<std::int64_t> calls;
    // The returned function holds a pointer to this log, so the log must outlive the download that
    // calls it.
    RangeFetcher::Progress callback() {
        return [this](std::int64_t bytes) {
            const std::lock_guard guard(lock);
            calls.push_back(bytes);
        };
    }
    // Chunks fetched in parallel finish in no fixed order, so tests compare the sizes sorted
    // rather than as they arrived.
    std::vector<std::int64_t> sorted() {
        const std::lock_guard guard(lock);
        std::vector<std::int64_t> out = calls;
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The track and the server are made once for the suite, while each test gets its own output folder
// and clock. Tests therefore share the server's faults and request log, which SetUp clears between
// them.
class RangeFetcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<QTemporaryDir>();
        fixtures::writePatternFile(root_->filePath("track.mp4").toStdString(), trackSize);
        server_ = std::make_unique<FixtureServer>(root_->path().toStdString());
    }
    static void TearDownTestSuite() {
        // The server goes first because it serves files out of the folder that root_ deletes.
        server_.reset();
        root_.reset();
    }
    // This calls the server's own reset. Writing server_.reset() here would destroy the server and
    // leave url() with a null pointer.
    void SetUp() override { server_->reset(); }

    static const QByteArray& content() {
        static const QByteArray bytes = QByteArray::fromStdString(fixtures::patternBytes(trackSize));
        return bytes;
    }
    static QString url() {
        return QString::fromStdString(server_->url("/track.mp4?itag=137&expire=9"));
    }
    QString destination() const { return out.filePath(QStringLiteral("track.part")); }
    // A file that can't be opened reads as empty, so a test that expects an empty file has to
    // check separately that it exists.
    QByteArray written() const {
        QFile file(destination());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Lists the ranges in the order of the server's log. A request without the parameter still
    // counts, as "(none)", so it can't slip past a comparison.
    static std::vector<std::string> ranges() {
        std::vector<std::string> out;
        for (const auto& request : server_->requestsTo("/track.mp4"))
            out.push_back(request.param("range").value_or("(none)"));
        return out;
    }
    // Runs the action and hands back the expected error for closer checks. With any other outcome
    // there is no Error to return, so it records a failure and throws, which ends the test.
    template <class Error> Error failureOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "failed otherwise: " << other.what();
            throw;
        }
        ADD_FAILURE() << "did not fail";
        throw std::logic_error("did not fail");
    }

    static inline std::unique_ptr<QTemporaryDir> root_;
    static inline std::unique_ptr<FixtureServer> server_;
    QTemporaryDir out;
    VirtualClock clock;
};

} // namespace

TEST(RangeFetcherChunks, CoverTheBytesInOrder) {
    struct Case {
        std::int64_t bytes;
        std::int64_t chunk;
        std::vector<Chunk> chunks;
    };
    // Both ends of a chunk are inclusive: 9 bytes in chunks of 4 give 0-3, 4-7 and the single byte
    // 8-8. Zero bytes give no chunk at all, not an empty one.
    const std::vector<Case> cases = {
        {0, mib4, {}},
        {1, 4, {{0, 0}}},
        {8, 4, {{0, 3}, {4, 7}}},
        {9, 4, {{0, 3}, {4, 7}, {8, 8}}},
        {trackSize, mib4, {{0, 4194303}, {4194304, 8388607}, {8388608, 9999999}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RangeFetcher::chunks(c.bytes, c.chunk), c.chunks) << c.bytes << "/" << c.chunk;
}

TEST_F(RangeFetcherTest, FetchesEveryChunkOnceIntoItsPlace) {
    ProgressLog progress;
    RangeFetcher::download(url(), trackSize, destination(), 6, mib4, progress.callback(),
                           {{}, &clock});
    EXPECT_EQ(written(), content());
    auto seen = ranges();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"0-4194303", "4194304-8388607", "8388608-9999999"}));
    for (const auto& request : server_->requestsTo("/track.mp4")) {
        EXPECT_EQ(request.param("itag"), "137"); // the track's own query is kept
        EXPECT_FALSE(request.range.has_value()); // no Range header
    }
    // Each call reports the size of one finished chunk, not a running total: 10000000 - 2 *
    // 4194304 = 1611392, which sorts first.
    EXPECT_EQ(progress.sorted(), (std::vector<std::int64_t>{1611392, mib4, mib4}));
    EXPECT_TRUE(clock.blockingSleeps().empty());
}

TEST_F(RangeFetcherTest, NothingToFetchLeavesAnEmptyFileAndAsksNothing) {
    {
        // Leftover content shows that the download empties an existing file even when it has
        // nothing to write.
        QFile old(destination());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    ProgressLog progress;
    RangeFetcher::download(url(), 0, destination(), 6, mib4, progress.callback());
    EXPECT_TRUE(QFileInfo::exists(destination()));
    EXPECT_EQ(QFileInfo(destination()).size(), 0);
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_TRUE(progress.sorted().empty());
}

TEST_F(RangeFetcherTest, FailedOrShortChunksAreRetriedWithGrowingPauses) {
    struct Case {
        const char* what;
        Fault fault;
    };
    const std::vector<Case> cases = {
        {"one byte short, with a matching length",
         {.path = "/track.mp4", .count = 1, .truncate = mib4 - 1}},
        {"a broken transfer", {.path = "/track.mp4", .count = 2, .shortBody = 1000}},
        {"three failures", {.path = "/track.mp4", .count = 3, .status = 503}},
    };
    for (const Case& c : cases) {
        // Without this, the request count below would include the requests of the previous case.
        server_->reset();
        VirtualClock pauses;
        server_->addFault(c.fault);
        ProgressLog progress;
        // With a single connection the requests come one after another, so the faults all fall on
        // the first chunk and its retries, and the pauses have a fixed order.
        RangeFetcher::download(url(), 2 * mib4, destination(), 1, mib4, progress.callback(),
                               {{}, &pauses});
        EXPECT_EQ(written(), content().left(2 * mib4)) << c.what;
        // Two calls only: a failed attempt reports no progress, or the total would exceed the
        // bytes written.
        EXPECT_EQ(progress.sorted(), (std::vector<std::int64_t>{mib4, mib4})) << c.what;
        const std::size_t failures = static_cast<std::size_t>(c.fault.count);
        EXPECT_EQ(ranges().size(), 2 + failures) << c.what;
        const std::vector<std::chrono::milliseconds> expected = {400ms, 800ms, 1200ms};
        // One pause per failure, so two failures expect just 400 ms and 800 ms.
        EXPECT_EQ(pauses.blockingSleeps(), std::vector<std::chrono::milliseconds>(
                                               expected.begin(), expected.begin() + failures))
            << c.what;
    }
}

TEST_F(RangeFetcherTest, AChunkThatFailsFourTimesFailsTheDownload) {
    // 206 is not 200: every attempt fails.
    server_->addFault({.path = "/track.mp4", .status = 206});
    const StreamError error = failureOf<StreamError>([&] {
        RangeFetcher::download(url(), trackSize, destination(), 1, mib4, {}, {{}, &clock});
    });
    EXPECT_EQ(error.kind(), StreamError::Kind::badServerResponse);
    EXPECT_EQ(error.status(), 206);
    // Four attempts at the first chunk and nothing else: once it has failed for good, the other
    // two chunks are not requested.
    EXPECT_EQ(ranges(), std::vector<std::string>(4, "0-4194303"));
    // Three pauses for four attempts, as none follows the last.
    EXPECT_EQ(clock.blockingSleeps(),
              (std::vector<std::chrono::milliseconds>{400ms, 800ms, 1200ms}));
    // The file stays behind at its full length for the caller to remove.
    EXPECT_EQ(QFileInfo(destination()).size(), trackSize);

    // A longer answer than asked for (here the whole file, after a
    // redirect that drops the range) is never held in full.
    server_->reset();
    server_->addFault({.path = "/alias.mp4", .redirect = server_->url("/track.mp4")});
    const StreamError tooLong = failureOf<StreamError>([&] {
        RangeFetcher::download(QString::fromStdString(server_->url("/alias.mp4?itag=1")), 1000,
                               destination(), 1, 1000, {}, {{}, &clock});
    });
    EXPECT_EQ(tooLong.kind(), StreamError::Kind::cannotParseResponse);
}

TEST_F(RangeFetcherTest, NeverMoreRequestsInFlightThanAsked) {
    // Slow answers, so that all six are out together even on a busy machine.
    server_->addFault({.path = "/track.mp4", .delaySeconds = 0.5});
    ProgressLog progress;
    // 2000000 bytes in chunks of 100000 make 20 requests, well above the limit of six.
    RangeFetcher::download(url(), 2000000, destination(), 6, 100000, progress.callback(),
                           {{}, &clock});
    EXPECT_EQ(written(), content().left(2000000));
    EXPECT_EQ(ranges().size(), 20u);
    // Equality checks both sides: the limit is kept, and it is also reached.
    EXPECT_EQ(server_->stats().maxInFlight, 6);
    EXPECT_EQ(progress.sorted(), std::vector<std::int64_t>(20, 100000));
}

TEST_F(RangeFetcherTest, StopsWhenTheCallerCancels) {
    // At this rate one 4 MiB chunk takes about 42 s, so finishing within 5 s shows that a transfer
    // is cut off midway, not merely that no new chunk is started.
    server_->addFault({.path = "/track.mp4", .bytesPerSecond = 100000});
    std::stop_source stop;
    // Declared after the stop source it refers to, so it is joined before that source is
    // destroyed, even if the test leaves early.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // Cancellation surfaces as the HTTP client's error, not wrapped in a StreamError and not
    // retried as a failed chunk.
    const HttpError error = failureOf<HttpError>([&] {
        RangeFetcher::download(url(), trackSize, destination(), 6, mib4, {},
                               {stop.get_token(), nullptr});
    });
    EXPECT_EQ(error.kind(), HttpError::Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(RangeFetcherTest, TheDestinationIsAFileOfItsOwn) {
    // A link at the destination is replaced, not written through.
    const QString target = out.filePath(QStringLiteral("elsewhere"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(QFile::link(target, destination()));
    // 1000 bytes in chunks of 300 make four requests, the last for 900-999.
    RangeFetcher::download(url(), 1000, destination(), 2, 300, {});
    EXPECT_FALSE(QFileInfo(destination()).isSymLink());
    EXPECT_EQ(written(), content().left(1000));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");

    // A folder that does not exist: failed before any request.
    const StreamError error = failureOf<StreamError>([&] {
        RangeFetcher::download(url(), 1000, out.filePath(QStringLiteral("missing/track.part")), 2,
                               300, {});
    });
    EXPECT_EQ(error.kind(), StreamError::Kind::fileWriteFailed);
    // The log was not cleared in between, so a count still at four shows that the second download
    // sent nothing.
    EXPECT_EQ(ranges().size(), 4u); // the first download's only
}
