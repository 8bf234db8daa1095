// The level of one line FFmpeg's drivers print on standard error, as the task
// reports it and the service forwards it; its wire word is the case's name.
#pragma once

#include <optional>
#include <string_view>

namespace trelix {

enum class FFmpegLogDomain {
    unkown, // a line of no known form (the wire spells it so)
    os_log, // a line in the system log's own format
    // FFmpeg's own levels, from its logger's bracketed level words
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

// Exactly the eleven words, case-sensitive.
std::optional<FFmpegLogDomain> ffmpegLogDomain(std::string_view word);
// The wire word of a level ("unkown" for a value outside the eleven).
std::string_view ffmpegLogDomainWord(FFmpegLogDomain domain);

} // namespace trelix
