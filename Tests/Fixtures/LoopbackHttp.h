// One plain HTTP/1.0 exchange with a server on 127.0.0.1, over a raw socket:
// enough for the fixture server's control calls without pulling libcurl into
// tests of the code that uses libcurl itself.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace orvane::fixtures {

struct LoopbackResponse {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// Sends method and target (path and query) with an optional body and reads
// the whole answer. Throws std::runtime_error when the exchange fails.
LoopbackResponse loopbackRequest(int port, std::string_view method, std::string_view target,
                                 std::string_view body = {},
                                 std::string_view contentType = "application/json",
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace orvane::fixtures
