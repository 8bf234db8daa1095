/*
 * Runs a Python HTTP server as a child process and steers it over its own loopback port. The
 * constructor starts the child and reads the port from its first output line; after that,
 * control() sends a command as an HTTP request under /__control/ and returns the parsed JSON
 * answer. The request log, the faults and the routes live in the server process, so nothing is
 * cached here and a query fetches the current state.
 */
#include "FixtureServer.h"

#include "ChildProcess.h"
#include "FixturePaths.h"
#include "LoopbackHttp.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace orvane::fixtures {

namespace {

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit indexes into the
// alphabet; one or two bytes left over are padded with '=' to a full group of four.
std::string base64(std::string_view data) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Adding to i instead of subtracting from size() keeps the unsigned arithmetic from wrapping
    // when data has fewer than two bytes.
    for (; i + 2 < data.size(); i += 3) {
        const auto n = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i + 1 == data.size()) {
        // One byte fills two characters: 'M' (0x4D) becomes 0x4D0000, whose top indexes are 19 and
        // 16, giving "TQ==".
        const auto n = static_cast<unsigned char>(data[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        const auto n = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Treats a missing key and a JSON null alike, since get<T>() on a null would throw for the number
// and bool types used here. A value of another unsuitable type still throws.
template <typename T> T valueOr(const nlohmann::json& record, const char* key, T fallback) {
    const auto it = record.find(key);
    return (it == record.end() || it->is_null()) ? fallback : it->get<T>();
}

// Fields read with at() must be present in the log entry, or the conversion throws; those read
// through valueOr() may be absent or null while a request is still being answered.
RecordedRequest toRecord(const nlohmann::json& record) {
    RecordedRequest r;
    r.seq = record.at("seq").get<std::int64_t>();
    r.method = record.at("method").get<std::string>();
    r.path = record.at("path").get<std::string>();
    r.query = record.at("query").get<std::string>();
    r.params = record.at("params").get<std::map<std::string, std::string>>();
    if (!record.at("range").is_null())
        r.range = record.at("range").get<std::string>();
    r.headers = record.at("headers").get<std::map<std::string, std::string>>();
    r.body = record.at("body").get<std::string>();
    // The same field serves twice: being non-null marks the request as finished, and its value
    // becomes finishedAt below.
    r.finished = !record.at("finished").is_null();
    r.status = valueOr<int>(record, "status", 0);
    r.aborted = valueOr<bool>(record, "aborted", false);
    r.bytesSent = valueOr<std::int64_t>(record, "bytes", 0);
    r.startedAt = valueOr<double>(record, "started", 0);
    r.finishedAt = valueOr<double>(record, "finished", 0);
    if (!record.at("fault").is_null())
        r.faultId = record.at("fault").get<int>();
    return r;
}

// Accepts only the whole form "PORT <number>" with a port from 1 to 65535. "PORT 8080" gives 8080,
// while "PORT 80x" fails because from_chars stops before the end of the line, and "PORT 0" fails
// the range check.
int parsePortLine(const std::string& line) {
    constexpr std::string_view prefix = "PORT ";
    int port = 0;
    if (line.rfind(prefix, 0) == 0) {
        const char* begin = line.data() + prefix.size();
        const char* end = line.data() + line.size();
        const auto [next, error] = std::from_chars(begin, end, port);
        if (error == std::errc() && next == end && port > 0 && port < 65536)
            return port;
    }
    throw std::runtime_error("fixture server: unexpected first line: " + line);
}

} // namespace

// The stored names are in lower case, so lowering the wanted name is what makes the lookup ignore
// case.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    const auto it = headers.find(lower(name));
    return it == headers.end() ? std::nullopt : std::optional(it->second);
}

// Unlike header(), this compares the name exactly, case included.
std::optional<std::string> RecordedRequest::param(std::string_view name) const {
    const auto it = params.find(std::string(name));
    return it == params.end() ? std::nullopt : std::optional(it->second);
}

FixtureServer::FixtureServer(std::filesystem::path root, std::chrono::milliseconds startTimeout)
    : root_(std::move(root)) {
    std::vector<std::string> argv{pythonInterpreter().string(),
                                  (fixturesDir() / "fixture_server.py").string(), "--watch-stdin"};
    // Tests the member, because the parameter has been moved from by now.
    if (!root_.empty()) {
        argv.push_back("--root");
        argv.push_back(root_.string());
    }
    // The server exits when its stdin closes, so it goes away with this
    // process even when the process is killed before the destructor runs.
    process_ = std::make_unique<ChildProcess>(argv, ChildProcessOptions{.pipeStdin = true});
    // The port is known only once the child prints it, so this wait has to come before any
    // request.
    const auto line = process_->readLine(startTimeout);
    if (!line) {
        // Stopping the child first yields the exit status for the message.
        const int status = process_->stop();
        throw std::runtime_error("fixture server did not start (exit status " +
                                 std::to_string(status) + ")");
    }
    port_ = parsePortLine(*line);
}

// Defined here because the header only forward-declares ChildProcess, and unique_ptr needs the
// complete type to delete it.
FixtureServer::~FixtureServer() = default;

int FixtureServer::processId() const {
    return process_->pid();
}

std::string FixtureServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FixtureServer::url(std::string_view pathAndQuery) const {
    return baseUrl() + std::string(pathAndQuery);
}

// The common path of all commands. Any status but 200 throws with the server's own error text
// where there is one, so callers can read the fields of the answer directly.
nlohmann::json FixtureServer::control(std::string_view method, std::string_view command,
                                      const nlohmann::json& body) const {
    // A null body means no payload; dump() would turn it into the text "null".
    const std::string payload = body.is_null() ? std::string() : body.dump();
    const auto response =
        loopbackRequest(port_, method, "/__control/" + std::string(command), payload);
    // With exceptions off, a body that is not JSON gives a discarded value. It is looked at only
    // after the status, so that a failed command with a plain text answer still reports its status
    // and text.
    nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
    if (response.status != 200) {
        const std::string error = answer.is_object() && answer.contains("error")
                                      ? answer["error"].get<std::string>()
                                      : response.body;
        throw std::runtime_error("fixture server control " + std::string(command) + ": " +
                                 std::to_string(response.status) + " " + error);
    }
    if (answer.is_discarded())
        throw std::runtime_error("fixture server control " + std::string(command) +
                                 ": answer is not JSON");
    return answer;
}

std::vector<RecordedRequest> FixtureServer::requests() const {
    const nlohmann::json answer = control("GET", "log");
    std::vector<RecordedRequest> records;
    for (const auto& record : answer.at("requests"))
        records.push_back(toRecord(record));
    return records;
}

// Fetches the whole log and filters it here. The path must match exactly and without a query, as
// the log keeps the query apart.
std::vector<RecordedRequest> FixtureServer::requestsTo(std::string_view path) const {
    std::vector<RecordedRequest> records = requests();
    std::erase_if(records, [&](const RecordedRequest& r) { return r.path != path; });
    return records;
}

void FixtureServer::clearLog() {
    control("POST", "clear");
}

ServerStats FixtureServer::stats() const {
    const auto answer = control("GET", "stats");
    return {answer.at("in_flight").get<int>(), answer.at("max_in_flight").get<int>(),
            answer.at("requests").get<std::int64_t>()};
}

// Builds the JSON description of the fault. The optional fields are sent only when set, and a set
// zero counts: holdAfter = 0 is sent as "hold_after": 0, while an empty holdAfter leaves the key
// out. The returned id is the one that release() takes.
int FixtureServer::addFault(const Fault& fault) {
    nlohmann::json spec{{"path", fault.path},   {"prefix", fault.prefix},
                        {"count", fault.count}, {"delay", fault.delaySeconds},
                        {"drop", fault.drop},   {"headers", fault.headers}};
    if (fault.status)
        spec["status"] = *fault.status;
    if (fault.redirect)
        spec["redirect"] = *fault.redirect;
    if (fault.body)
        spec["body"] = *fault.body;
    if (fault.shortBody)
        spec["short_body"] = *fault.shortBody;
    if (fault.truncate)
        spec["truncate"] = *fault.truncate;
    if (fault.ignoreRange)
        spec["ignore_range"] = true;
    if (fault.bytesPerSecond)
        spec["bytes_per_second"] = *fault.bytesPerSecond;
    if (fault.noLength)
        spec["no_length"] = true;
    if (fault.userAgent)
        spec["user_agent"] = *fault.userAgent;
    if (fault.rangeFrom)
        spec["range_from"] = *fault.rangeFrom;
    if (fault.stallAfter)
        spec["stall_after"] = *fault.stallAfter;
    if (fault.holdAfter)
        spec["hold_after"] = *fault.holdAfter;
    return control("POST", "fault", spec).at("id").get<int>();
}

void FixtureServer::clearFaults() {
    control("POST", "clear-faults");
}

void FixtureServer::release(int faultId) {
    control("POST", "release", {{"id", faultId}});
}

void FixtureServer::addRoute(const Route& route) {
    // The body travels as base64 so that any bytes survive the JSON.
    nlohmann::json spec{{"path", route.path},
                        {"body_base64", base64(route.body)},
                        {"status", route.status},
                        {"headers", route.headers},
                        {"query", route.query}};
    // Left out when empty, so that the server chooses the type instead of receiving an empty one.
    if (!route.contentType.empty())
        spec["content_type"] = route.contentType;
    control("POST", "route", spec);
}

// Goes through addRoute() with its default status of 200. The value is serialized now, so later
// changes to it do not reach the route.
void FixtureServer::addJsonRoute(std::string path, const nlohmann::json& value,
                                 std::map<std::string, std::string> query) {
    addRoute({.path = std::move(path),
              .body = value.dump(),
              .contentType = "application/json",
              .query = std::move(query)});
}

// Uses the same "route" command as addRoute(); the nested "live" object takes the place of a body
// and status.
void FixtureServer::addLiveRoute(const LiveRoute& route) {
    control("POST", "route",
            {{"path", route.path},
             {"live",
              {{"segments", route.segments},
               {"segment_seconds", route.segmentSeconds},
               {"window", route.window}}}});
}

void FixtureServer::clearRoutes() {
    control("POST", "clear-routes");
}

void FixtureServer::reset() {
    control("POST", "reset");
}

} // namespace orvane::fixtures
