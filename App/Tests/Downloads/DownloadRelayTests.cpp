// The relay that reads another site's file with private headers for the
// transcoding job: what it adds, passes on and refuses, against the fixture
// server and a real loopback resource loader.
#include "Downloads/DownloadRelay.h"
#include "FixtureServer.h"
#include "PatternFiles.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/ResourceLoader/ResourceLoader.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace orvane {
namespace {

// Runs a DownloadRelay end to end over HTTP. The fixture writes a pattern file to a temporary
// folder, serves it from the fixture server and points a relay at that URL, with a cookie and a
// referer to add. The tests fetch through get() and check the answer, while the server's request
// log shows what reached the upstream side.
class DownloadRelayTest : public ::testing::Test {
protected:
    DownloadRelayTest() {
        fixtures::writePatternFile(dir.filePath("file.mp4").toStdString(), size);
        server = std::make_unique<fixtures::FixtureServer>(dir.path().toStdString());
        relay = std::make_unique<DownloadRelay>(
            loader, QUrl(QString::fromStdString(server->url("/file.mp4?sig=1"))),
            std::map<QString, QString>{{"Cookie", "session=s3cr3t"},
                                       {"Referer", "https://a.example/"}});
    }
    HttpResponse get(const QUrl& url, std::optional<ByteRange> range = std::nullopt,
                     std::vector<std::pair<QByteArray, QByteArray>> headers = {}) {
        HttpRequest request;
        request.url = url;
        request.range = range;
        request.headers = std::move(headers);
        return Http::fetch(request);
    }

    static constexpr std::int64_t size = 3 * 1024 * 1024 + 17;
    QTemporaryDir dir;
    std::unique_ptr<fixtures::FixtureServer> server;
    ResourceLoader loader;
    // Declared last, so destroyed first, while the loader it was built on still exists.
    std::unique_ptr<DownloadRelay> relay;
};

TEST_F(DownloadRelayTest, AddsTheHeadersAndStreamsTheWholeFile) {
    const HttpResponse response = get(relay->address());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), size);
    EXPECT_EQ(response.header("content-length"), QByteArray::number(size));
    const auto requests = server->requestsTo("/file.mp4");
    // One fetch must cause exactly one upstream request; the assertion also guards the indexing
    // below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("cookie"), "session=s3cr3t");
    EXPECT_EQ(requests[0].header("referer"), "https://a.example/");
    EXPECT_EQ(requests[0].param("sig"), "1");
}

TEST_F(DownloadRelayTest, PassesTheRangeOnAndTheUpstreamsAnswerBack) {
    const HttpResponse whole = get(relay->address());
    const HttpResponse part = get(relay->address(), ByteRange{1000, 1999});
    EXPECT_EQ(part.status, 206);
    // Both ends of a ByteRange are inclusive: 1000 to 1999 is 1000 bytes, hence mid(1000, 1000).
    EXPECT_EQ(part.body, whole.body.mid(1000, 1000));
    EXPECT_EQ(part.header("content-range"), "bytes 1000-1999/" + QByteArray::number(size));
    const HttpResponse tail = get(relay->address(), ByteRange{size - 10, std::nullopt});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, whole.body.right(10));
    // The open end must reach the server still open: with size 3145745 the header is
    // "bytes=3145735-", with no last byte filled in.
    EXPECT_EQ(server->requestsTo("/file.mp4").back().range,
              "bytes=" + std::to_string(size - 10) + "-");

    server->addFault({.path = "/file.mp4", .status = 403, .body = "no cookie"});
    EXPECT_EQ(get(relay->address()).status, 403);
}

TEST_F(DownloadRelayTest, AnswersOnlyItsOwnAddressUnderTheRightHostWhileItLives) {
    const QUrl address = relay->address();
    QUrl other = address;
    // Swaps only the last path segment and keeps what precedes it, so a wrong final part alone
    // must give 404.
    other.setPath(address.path().left(address.path().lastIndexOf('/')) + "/0123456789abcdef");
    EXPECT_EQ(get(other).status, 404);
    QUrl untokened = address;
    // Keeps the right last segment but drops whatever stood between it and "/relay/".
    untokened.setPath("/relay/" + address.path().section('/', -1));
    EXPECT_EQ(get(untokened).status, 404);
    EXPECT_EQ(get(address, std::nullopt, {{"Host", "evil.example"}}).status, 403);
    // Empties the log so that the final check covers only the fetch made after the relay is gone.
    server->clearLog();
    // The loader outlives the relay and still answers, so the old address gives 404 rather than a
    // failed connection.
    relay.reset();
    EXPECT_EQ(get(address).status, 404);
    EXPECT_TRUE(server->requests().empty());
}

} // namespace
} // namespace orvane
