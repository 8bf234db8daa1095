// One FFmpeg log line of a job, with its level: what a job's log holds, what
// a failure carries, and what the loudness measurement is read from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelix {

class FFmpegStatus;

struct LogMessage {
    // The levels have no order of their own.
    enum class Level { unknown, quiet, panic, fatal, error, warning, info, verbose, debug, trace };

    Level level = Level::unknown;
    // The line as FFmpeg printed it, without the level.
    std::string message;

    // From a wire log line: the level whose word equals the domain word, else
    // unknown (the wire's own words for an unknown level and the system log
    // both become unknown). The indent is not carried.
    static LogMessage from(const FFmpegStatus& status);

    // panic, fatal and error.
    bool isError() const;

    static std::string_view rawValue(Level level);
    // Exactly the ten words, case-sensitive.
    static std::optional<Level> levelNamed(std::string_view word);

    bool operator==(const LogMessage&) const = default;
};

} // namespace trelix
