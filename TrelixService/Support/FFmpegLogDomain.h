// The level of one line FFmpeg's drivers print on standard error, as the task
// reports it and the service forwards it. unkown (spelled so on the wire) is
// a line of no known form, os_log one in the system log's own format; the
// rest are FFmpeg's own level words.
#pragma once

#include <optional>
#include <string_view>

namespace trelix {

enum class FFmpegLogDomain {
    unkown,
    os_log,
    quiet,
    panic,
    fatal,
    error,
    warning,
    info,
    verbose,
    debug,
    trace
};

// The wire word of a level ("unkown" for a value outside the eleven).
std::string_view ffmpegLogDomainWord(FFmpegLogDomain domain);
// Exactly the eleven words, case-sensitive.
std::optional<FFmpegLogDomain> ffmpegLogDomain(std::string_view word);

} // namespace trelix
