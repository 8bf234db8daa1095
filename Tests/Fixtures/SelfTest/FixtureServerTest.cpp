// The C++ front end of the loopback server: start and stop, the log, faults
// and routes as a C++ test uses them.
#include "FixtureServer.h"

#include "LoopbackHttp.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdexcept>
#include <unistd.h>

namespace orvane::fixtures {
namespace {

// Gives each test a folder holding one 36-byte file, data.bin. A test that needs files passes
// root_ to its own FixtureServer; the others start one without a root.
class FixtureServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests within one process share the name, so TearDown has to empty it before the next
        // SetUp.
        root_ = std::filesystem::temp_directory_path() /
                ("fixture-server-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a server reads it.
        std::ofstream(root_ / "data.bin", std::ios::binary) << content_;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
    // The character at offset 10 is 'a', which makes byte ranges easy to check by eye.
    const std::string content_ = "0123456789abcdefghijklmnopqrstuvwxyz";
};

TEST_F(FixtureServerTest, ServesFilesAndLogsEveryRequest) {
    FixtureServer server(root_);
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.baseUrl(), "http://127.0.0.1:" + std::to_string(server.port()));

    const auto whole = loopbackRequest(server.port(), "GET", "/data.bin");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, content_);
    // The range travels in the query, not in a Range header. That is why the status stays 200 and
    // the log entry's range stays empty. Both ends count, so 10-19 is ten bytes.
    const auto ranged = loopbackRequest(server.port(), "GET", "/data.bin?id=7&range=10-19");
    EXPECT_EQ(ranged.status, 200);
    EXPECT_EQ(ranged.body, "abcdefghij");
    EXPECT_EQ(loopbackRequest(server.port(), "GET", "/missing").status, 404);

    const auto log = server.requests();
    // This must stop the test on a mismatch, since the lines below index into the log. Entry 0 is
    // the whole file, 1 the ranged request and 2 the missing one.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].path, "/data.bin");
    EXPECT_EQ(log[1].query, "id=7&range=10-19");
    EXPECT_EQ(log[1].param("range"), "10-19");
    EXPECT_EQ(log[1].status, 200);
    EXPECT_TRUE(log[1].finished);
    EXPECT_EQ(log[1].bytesSent, 10);
    EXPECT_EQ(log[1].header("HOST"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(log[1].range.has_value());
    EXPECT_LE(log[1].startedAt, log[1].finishedAt);
    EXPECT_EQ(log[2].status, 404);
    // Matching is by path without the query, so the plain and the ranged request both count.
    EXPECT_EQ(server.requestsTo("/data.bin").size(), 2u);
    EXPECT_EQ(server.stats().requests, 3);

    server.clearLog();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FixtureServerTest, CountedFaultFailsThenClears) {
    FixtureServer server(root_);
    // With a count of 2 the first two requests get the 503 and the third gets the file. The
    // returned id is what the log entries carry for the answers the fault gave.
    const int id = server.addFault(
        {.path = "/data.bin", .count = 2, .status = 503, .headers = {{"Retry-After", "1"}}});
    const auto first = loopbackRequest(server.port(), "GET", "/data.bin");
    EXPECT_EQ(first.status, 503);
    // The client's header map is keyed in lower case, though the fault was given "Retry-After".
    EXPECT_EQ(first.headers.at("retry-after"), "1");
    EXPECT_EQ(loopbackRequest(server.port(), "GET", "/data.bin").status, 503);
    EXPECT_EQ(loopbackRequest(server.port(), "GET", "/data.bin").status, 200);

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].faultId, id);
    EXPECT_EQ(log[1].faultId, id);
    EXPECT_FALSE(log[2].faultId.has_value());

    // As a prefix, "/" covers /data.bin. No status is given, and a redirect then answers 302. The
    // target is only compared as text, so the client must hand back the redirect instead of
    // following it.
    server.addFault({.path = "/", .prefix = true, .redirect = "file:///etc/passwd"});
    const auto redirected = loopbackRequest(server.port(), "GET", "/data.bin");
    EXPECT_EQ(redirected.status, 302);
    EXPECT_EQ(redirected.headers.at("location"), "file:///etc/passwd");
    server.clearFaults();
    EXPECT_EQ(loopbackRequest(server.port(), "GET", "/data.bin").status, 200);
}

TEST_F(FixtureServerTest, RoutesServeBinaryAndJsonBodies) {
    FixtureServer server; // no root: routes only
    // The length is needed because the data starts with a zero byte: without it the string would
    // end there and be empty.
    const std::string binary("\0\x01\xff\xfe page", 9);
    server.addRoute({.path = "/blob", .body = binary});
    server.addJsonRoute("/api/captions", {{"events", nlohmann::json::array()}});
    // The same path again, with a query condition. A request with tlang=de must get this body, and
    // one without it the body above.
    server.addJsonRoute("/api/captions", {{"lang", "de"}}, {{"tlang", "de"}});

    const auto blob = loopbackRequest(server.port(), "GET", "/blob?range=1-3");
    EXPECT_EQ(blob.status, 200);
    EXPECT_EQ(blob.body, binary.substr(1, 3));
    const auto plain = loopbackRequest(server.port(), "GET", "/api/captions?v=1");
    EXPECT_EQ(plain.headers.at("content-type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(plain.body),
              nlohmann::json({{"events", nlohmann::json::array()}}));
    const auto translated = loopbackRequest(server.port(), "GET", "/api/captions?v=1&tlang=de");
    EXPECT_EQ(nlohmann::json::parse(translated.body).at("lang"), "de");

    server.reset();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(loopbackRequest(server.port(), "GET", "/blob").status, 404);
}

TEST_F(FixtureServerTest, ALiveRouteServesAnOpenEndedWindow) {
    FixtureServer server;
    // The window is longer than the segment list, so the names have to repeat and both must show
    // up wherever the window stands.
    server.addLiveRoute(
        {.path = "/live.m3u8", .segments = {"/a.ts", "/b.ts"}, .segmentSeconds = 2, .window = 3});
    const auto playlist = loopbackRequest(server.port(), "GET", "/live.m3u8");
    EXPECT_EQ(playlist.status, 200);
    EXPECT_NE(playlist.body.find("#EXT-X-MEDIA-SEQUENCE:"), std::string::npos);
    EXPECT_NE(playlist.body.find("\n/a.ts\n"), std::string::npos) << playlist.body;
    EXPECT_NE(playlist.body.find("\n/b.ts\n"), std::string::npos) << playlist.body;
    EXPECT_EQ(playlist.body.find("#EXT-X-ENDLIST"), std::string::npos);
}

TEST_F(FixtureServerTest, BadControlRequestsAreReported) {
    FixtureServer server;
    // The misspelt key is deliberate: an unknown field must be refused, or a typing error in a
    // test would go unnoticed.
    EXPECT_THROW(server.control("POST", "fault", {{"path", "/x"}, {"stauts", 500}}),
                 std::runtime_error);
    EXPECT_THROW(server.control("POST", "no-such-command"), std::runtime_error);
    EXPECT_THROW(server.release(server.addFault({.path = "/x", .status = 500})), std::runtime_error)
        << "only a fault that holds answers can be released";
    EXPECT_EQ(server.control("GET", "ping").at("ok"), true);
}

TEST_F(FixtureServerTest, DestructorStopsAndReapsTheServer) {
    int pid = 0;
    {
        FixtureServer server(root_);
        // Kept outside the block, because it is needed after the server object is gone.
        pid = server.processId();
        ASSERT_EQ(loopbackRequest(server.port(), "GET", "/data.bin").status, 200);
        // Signal 0 delivers nothing and only asks whether the process exists.
        ASSERT_EQ(::kill(pid, 0), 0);
    }
    // Reaped, not a zombie: the process id is gone.
    EXPECT_EQ(::kill(pid, 0), -1);
    // ESRCH means no such process. An exited child that nobody waited for would still be found, so
    // this also proves the wait.
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(FixtureServerTest, MissingRootFailsToStart) {
    EXPECT_THROW(FixtureServer(root_ / "absent"), std::runtime_error);
}

} // namespace
} // namespace orvane::fixtures
