// The error value that crosses a connection: a domain, a code and the
// user-facing description (what the platform's error object carries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace linkwell {

struct RemoteError {
    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;

    bool operator==(const RemoteError&) const = default;
};

// Failures the transport itself reports to error handlers, in its own domain.
struct ConnectionError {
    static constexpr std::string_view domain = "linkwell.ConnectionError";
    enum Code : std::int64_t {
        interrupted = 1,        // the peer went away while the message was outstanding
        invalidated = 2,        // the connection was invalidated, or the peer refused it
        replyAbandoned = 3,     // the peer dropped the message's reply without answering
        unencodable = 4,        // the message or reply could not be put on the wire
        serviceUnavailable = 5, // the named service is unknown or could not be started
        undecodable = 6         // a received message or reply broke the protocol
    };
    static RemoteError make(Code code);
};

} // namespace linkwell
