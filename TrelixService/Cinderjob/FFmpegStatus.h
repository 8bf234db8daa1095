// Output handler for one log line of the drivers' standard error: its level,
// message and indent, as {"status": {...}}.
#pragma once

#include "Cinderjob/HandlerJSON.h"
#include "Support/FFmpegLogDomain.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cinderjob {

struct FFmpegStatus {
    struct Error {
        // The log level, or the kind of line that carried none. The JSON
        // words, "unkown" included, are the service's wire words.
        using Domain = trelix::FFmpegLogDomain;

        Domain domain = Domain::unkown;
        std::string message;
        std::int64_t indent = 0;
    };

    Error status;

    // Nothing for a line that is not UTF-8, and for a levelled line whose
    // message is empty (it says nothing and must not stand for a failure).
    static std::optional<FFmpegStatus> from(std::string_view line);
    HandlerJSON::Value toJSON() const;

    static std::string_view word(Error::Domain domain);
    static std::optional<Error::Domain> domain(std::string_view word);
};

} // namespace cinderjob
