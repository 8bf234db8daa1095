/*
 * Runs the HTTP client against a local server that serves one file of known bytes, so every body
 * can be compared with a slice of the same pattern. The server and its folder are shared by the
 * whole suite and reset before each test. A test first plans any fault on the server, then
 * fetches, and then checks the response, the kind of error thrown or the server's log of requests.
 * The last test goes through the awaitable form, which needs a Qt application object.
 */
#include "FixtureServer.h"
#include "PatternFiles.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::fixtures::Fault;
using orvane::fixtures::FixtureServer;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    // The file is written before the server starts on its folder. Its size comes from content(),
    // so the served file and the expected bytes have the same length, 100000.
    static void SetUpTestSuite() {
        root_ = std::make_unique<QTemporaryDir>();
        fixtures::writePatternFile(root_->filePath("data.bin").toStdString(), content().size());
        server_ = std::make_unique<FixtureServer>(root_->path().toStdString());
    }
    // The server goes first, as the folder it serves is deleted with root_.
    static void TearDownTestSuite() {
        server_.reset();
        root_.reset();
    }
    // Tests leave faults and logged requests behind, such as the 30-second delay on /data.bin.
    // Later tests fetch the same path or expect an empty log, so they rely on this reset.
    void SetUp() override { server_->reset(); }

    static const QByteArray& content() {
        static const QByteArray bytes = QByteArray::fromStdString(fixtures::patternBytes(100000));
        return bytes;
    }
    static QUrl url(const char* pathAndQuery) {
        return QUrl(QString::fromStdString(server_->url(pathAndQuery)));
    }
    static HttpRequest request(const char* pathAndQuery) {
        HttpRequest r;
        r.url = url(pathAndQuery);
        return r;
    }
    // Returns the kind of error a fetch ends with. A fetch that succeeds is recorded as a test
    // failure first, so the network kind returned after it is only a filler and cannot make a test
    // that expects network pass.
    static HttpError::Kind failureOf(const HttpRequest& r) {
        try {
            Http::fetch(r);
        } catch (const HttpError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "fetch succeeded";
        return HttpError::Kind::network;
    }

    static inline std::unique_ptr<QTemporaryDir> root_;
    static inline std::unique_ptr<FixtureServer> server_;
};

} // namespace

TEST_F(HttpClientTest, FetchesWholeBodiesAndByteRanges) {
    const HttpResponse whole = Http::fetch(request("/data.bin"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, content());
    EXPECT_EQ(whole.header("Content-Length"), "100000");

    struct Case {
        ByteRange range;
        qint64 first, length;
    };
    // Both ends of a range are inclusive: 0 to 99 is 100 bytes and 5000 to 5000 is one. Without an
    // end it runs to the last byte, so 99990 gives 10, and an end past the file is cut, so 99000
    // to 200000 gives 1000.
    for (const Case& c : {Case{{0, 99}, 0, 100}, Case{{99990, std::nullopt}, 99990, 10},
                          Case{{5000, 5000}, 5000, 1}, Case{{99000, 200000}, 99000, 1000}}) {
        HttpRequest r = request("/data.bin");
        r.range = c.range;
        const HttpResponse part = Http::fetch(r);
        EXPECT_EQ(part.status, 206);
        EXPECT_EQ(part.body, content().mid(c.first, c.length)) << c.first;
    }
    // The site's own form: the range in the query, answered with 200.
    const HttpResponse query = Http::fetch(request("/data.bin?itag=1&range=10-19"));
    EXPECT_EQ(query.status, 200);
    EXPECT_EQ(query.body, content().mid(10, 10));
    // The range travelled in the query alone; no Range header may have been added to the request.
    EXPECT_EQ(server_->requests().back().range.value_or(""), "");
}

TEST_F(HttpClientTest, ErrorStatusesAreResponsesNotExceptions) {
    const HttpResponse missing = Http::fetch(request("/nothing-here"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.ok());
    // The fault is used up by one request. The first fetch must return the 503 itself, since a
    // client that quietly tried again would come back with 200.
    server_->addFault(Fault{.path = "/data.bin", .count = 1, .status = 503});
    EXPECT_EQ(Http::fetch(request("/data.bin")).status, 503);
    EXPECT_EQ(Http::fetch(request("/data.bin")).status, 200);
}

TEST_F(HttpClientTest, SendsHeadersButDropsOnesThatCouldSmuggleLines) {
    HttpRequest r = request("/data.bin");
    // The length is given for the last value because a plain C string would end at the NUL and
    // arrive as a harmless "a". A bad header is dropped whole, not trimmed, and the others still
    // go out.
    r.headers = {
        {"X-Token", "abc"}, {"X-Bad", "a\r\nInjected: yes"}, {"X-Nul", QByteArray("a\0b", 3)}};
    Http::fetch(r);
    const auto logged = server_->requests().back();
    EXPECT_EQ(logged.header("x-token"), "abc");
    EXPECT_FALSE(logged.header("x-bad").has_value());
    EXPECT_FALSE(logged.header("injected").has_value());
    EXPECT_FALSE(logged.header("x-nul").has_value());
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetchedAlsoAfterRedirects) {
    for (const char* address :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi", "relative/path"}) {
        HttpRequest r;
        r.url = QUrl(address);
        EXPECT_EQ(failureOf(r), HttpError::Kind::refusedScheme) << address;
    }
    // The scheme is checked again at each redirect, not just on the address the caller gave.
    server_->addFault(Fault{.path = "/to-file", .status = 302, .redirect = "file:///etc/passwd"});
    EXPECT_EQ(failureOf(request("/to-file")), HttpError::Kind::refusedScheme);

    server_->addFault(
        Fault{.path = "/moved", .status = 302, .redirect = server_->url("/data.bin?range=0-3")});
    const HttpResponse followed = Http::fetch(request("/moved"));
    EXPECT_EQ(followed.body, content().left(4));
    // The response carries the address finally reached, not the one asked for.
    EXPECT_EQ(followed.url.path(), "/data.bin");
}

TEST_F(HttpClientTest, TimesOutOnASilentServer) {
    // The server would answer long after the time-out, so an ending near
    // the time-out is the client's own, however busy the machine.
    server_->addFault(Fault{.path = "/data.bin", .delaySeconds = 30});
    HttpRequest r = request("/data.bin");
    r.timeout = 300ms;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(failureOf(r), HttpError::Kind::timedOut);
    EXPECT_LT(elapsed.elapsed(), 10000);
}

TEST_F(HttpClientTest, CancelsARunningTransfer) {
    // At 20000 bytes a second the whole file takes about five seconds, so a stop asked for at the
    // first bytes lands in the middle of the transfer. That also fits within the ten-second limit
    // below, so it is the count in seen that shows the transfer was cut short.
    server_->addFault(Fault{.path = "/data.bin", .bytesPerSecond = 20000});
    std::stop_source stop;
    HttpRequest r = request("/data.bin");
    r.stop = stop.get_token();
    std::atomic<qint64> seen{0};
    r.progress = [&](qint64 received, qint64) {
        seen = received;
        if (received > 0)
            stop.request_stop();
    };
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(failureOf(r), HttpError::Kind::cancelled);
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_LT(seen.load(), content().size());
}

TEST_F(HttpClientTest, StreamsToADescriptorWithProgress) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    HttpRequest r = request("/data.bin");
    // With a descriptor set, the bytes go there and the body stays empty, so bytesReceived is the
    // only count of them. The test opened the descriptor and closes it itself after the fetch.
    r.outputFd = fd;
    qint64 lastReceived = 0, lastTotal = 0;
    r.progress = [&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
    };
    const HttpResponse response = Http::fetch(r);
    ::close(fd);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(response.bytesReceived, content().size());
    EXPECT_EQ(lastReceived, content().size());
    EXPECT_EQ(lastTotal, content().size());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), content());
}

TEST_F(HttpClientTest, ReportsShortBodiesAndOversizedOnes) {
    server_->addFault(Fault{.path = "/data.bin", .count = 1, .shortBody = 1000});
    EXPECT_EQ(failureOf(request("/data.bin")), HttpError::Kind::network);
    // The single fault is spent by now, so this fetch meets the full 100000 bytes and fails on the
    // limit of 1000 alone.
    HttpRequest r = request("/data.bin");
    r.maxBodyBytes = 1000;
    EXPECT_EQ(failureOf(r), HttpError::Kind::tooLarge);
}

// Unlike maxBodyBytes, which makes a longer body an error, readAtMost ends the transfer early and
// counts as success. What is kept is the smaller of the limit and the body's length.
TEST_F(HttpClientTest, StopsReadingOnceTheBytesAskedForAreIn) {
    struct Case {
        const char* what;
        const char* pathAndQuery;
        qint64 readAtMost;
        qint64 kept;
    };
    const std::vector<Case> cases = {
        {"a longer body is cut", "/data.bin", 1000, 1000},
        {"a body of exactly that size", "/data.bin?range=0-999", 1000, 1000},
        {"a shorter body", "/data.bin?range=0-9", 1000, 10},
        {"more room than the body needs", "/data.bin", 200000, 100000},
    };
    // The capacity bound is twice the bytes kept, but at least 4096. In the last case it is
    // 200000, so a buffer reserved for the full readAtMost of 200000 would already fail.
    for (const Case& c : cases) {
        HttpRequest r = request(c.pathAndQuery);
        r.readAtMost = c.readAtMost;
        const HttpResponse response = Http::fetch(r);
        EXPECT_EQ(response.status, 200) << c.what;
        EXPECT_EQ(response.body, content().left(c.kept)) << c.what;
        EXPECT_EQ(response.bytesReceived, c.kept) << c.what;
        // Memory for the bytes kept, not for the length the server announced.
        EXPECT_LT(response.body.capacity(), std::max<qint64>(2 * c.kept, 4096)) << c.what;
    }

    // Into a descriptor as well.
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.bin");
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    HttpRequest r = request("/data.bin");
    r.readAtMost = 5000;
    r.outputFd = fd;
    const HttpResponse response = Http::fetch(r);
    ::close(fd);
    EXPECT_EQ(response.bytesReceived, 5000);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), content().left(5000));
}

TEST_F(HttpClientTest, HttpsOnlyRefusesPlainHttpBeforeConnecting) {
    HttpRequest r = request("/data.bin");
    r.httpsOnly = true;
    EXPECT_EQ(failureOf(r), HttpError::Kind::refusedScheme);
    // The refusal alone could also come after a request was sent; the empty log shows that none
    // reached the server.
    EXPECT_TRUE(server_->requestsTo("/data.bin").empty());
}

TEST_F(HttpClientTest, AwaitableFromTheMainThread) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    // The second fetch starts only once the first has finished. Both requests are locals of the
    // coroutine, so they stay alive while it is suspended, and the two five-byte parts join into
    // the first ten bytes.
    auto twoFetches = []() -> QCoro::Task<QByteArray> {
        HttpRequest first = request("/data.bin?range=0-4");
        const HttpResponse a = co_await Http::fetchAsync(first);
        HttpRequest second = request("/data.bin?range=5-9");
        const HttpResponse b = co_await Http::fetchAsync(second);
        co_return a.body + b.body;
    };
    EXPECT_EQ(orvane::testing::waitForTask(twoFetches()), content().left(10));
}
