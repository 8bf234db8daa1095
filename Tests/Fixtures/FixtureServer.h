// The loopback HTTP server of the tests (fixture_server.py) as a child
// process, with its request log, injected faults and in-memory routes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::fixtures {

class ChildProcess;

// One request as the server saw it.
struct RecordedRequest {
    std::int64_t seq = 0;
    std::string method;
    std::string path;                           // percent-decoded, without the query
    std::string query;                          // raw query text
    std::map<std::string, std::string> params;  // query keys to their last value
    std::optional<std::string> range;           // the Range header
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    int status = 0;             // set as the answer starts; 0: dropped, or not answered yet
    bool finished = false;      // the whole answer has been handed to the socket
    bool aborted = false;       // the client went away before the body was sent
    std::int64_t bytesSent = 0; // kept current while the body goes out
    double startedAt = 0;       // seconds since the epoch
    double finishedAt = 0;
    std::optional<int> faultId;

    std::optional<std::string> header(std::string_view name) const; // any case
    std::optional<std::string> param(std::string_view name) const;
};

// A fault for the requests whose path equals `path` (or starts with it when
// `prefix`); see fixture_server.py for each kind. Written with designated
// initializers in this order, e.g. {.path = "/a.mp4", .count = 1, .status = 503}.
struct Fault {
    std::string path{};
    bool prefix = false;
    int count = 0;                         // the next N requests only; 0: until cleared
    double delaySeconds = 0;               // before the answer
    bool drop = false;                     // close the connection without answering
    std::optional<int> status{};           // below 300: the normal content with this status
    std::optional<std::string> redirect{}; // Location, any scheme (302 unless status says)
    std::optional<std::string> body{};     // body of an error status
    std::map<std::string, std::string> headers{};
    std::optional<std::int64_t> shortBody{}; // this many bytes of a longer Content-Length, close
    std::optional<std::int64_t> truncate{};  // this many bytes with a matching Content-Length
    std::optional<std::int64_t> bytesPerSecond{};
    bool noLength = false; // no Content-Length; the body ends when the connection closes
    std::optional<std::string> userAgent{}; // only requests whose User-Agent contains it
    // Only requests whose "range" query parameter starts at or past this byte.
    std::optional<std::int64_t> rangeFrom{};
    // The whole content with status 200 and no Accept-Ranges, whatever range
    // was asked for.
    bool ignoreRange = false;
    // The headers and this many body bytes, then nothing: the connection is
    // held open until the client leaves (a server that stops sending).
    std::optional<std::int64_t> stallAfter{};
    // The headers and this many body bytes, then nothing until release() of
    // this fault, then the rest: a transfer that stays under way for as long
    // as the test needs to look at it. Answers begun after the release go
    // through at once.
    std::optional<std::int64_t> holdAfter{};
};

// An in-memory answer for one path, any bytes. Without a content type the
// path's extension decides; every `query` pair must be in the request's query
// (the route with the most pairs wins).
struct Route {
    std::string path{};
    std::string body{};
    std::string contentType{};
    int status = 200;
    std::map<std::string, std::string> headers{};
    std::map<std::string, std::string> query{};
};

// A live HLS media playlist at `path` whose window of `window` segments slides
// on with the wall clock from when it is added, cycling through `segments`
// (URIs as the playlist names them).
struct LiveRoute {
    std::string path{};
    std::vector<std::string> segments{};
    double segmentSeconds = 2;
    int window = 6;
};

struct ServerStats {
    int inFlight = 0;
    int maxInFlight = 0; // since the start or the last clearLog()
    std::int64_t requests = 0;
};

class FixtureServer {
public:
    // Starts the server on a free port serving the files under root (none
    // when empty) and waits for it to listen. Throws std::runtime_error when
    // it does not come up within the time-out.
    explicit FixtureServer(std::filesystem::path root = {},
                           std::chrono::milliseconds startTimeout = std::chrono::seconds(20));
    // Stops and reaps the server.
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return port_; }
    int processId() const; // of the server process
    const std::filesystem::path& root() const { return root_; }
    std::string baseUrl() const; // "http://127.0.0.1:<port>"
    std::string url(std::string_view pathAndQuery) const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    void clearLog();
    ServerStats stats() const;

    int addFault(const Fault& fault); // returns the fault's id, as logged
    void clearFaults(); // releases every held answer too
    void release(int faultId); // the held answers of a holdAfter fault go on
    void addRoute(const Route& route);
    void addJsonRoute(std::string path, const nlohmann::json& value,
                      std::map<std::string, std::string> query = {});
    void addLiveRoute(const LiveRoute& route);
    void clearRoutes();
    void reset(); // log, faults and routes

    // Any control command (ping, log, stats, ...); throws on a non-200 answer.
    nlohmann::json control(std::string_view method, std::string_view command,
                           const nlohmann::json& body = nullptr) const;

private:
    std::filesystem::path root_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

} // namespace orvane::fixtures
