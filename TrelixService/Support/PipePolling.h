// Reads from a descriptor without ever blocking the caller: a poll with a
// time-out, then one non-blocking read.
#pragma once

#include <optional>
#include <string>

namespace trelix::PipePolling {

// The result of poll(2) on fd for readability, waiting at most timeoutSeconds
// (rounded down to whole milliseconds; negative waits without limit).
int poll(int fd, double timeoutSeconds);

// The bytes readable from fd now: an empty string at end of file, nothing
// when fd did not become readable in time (or had nothing after all). Other
// read failures throw std::system_error. The descriptor's status flags are
// restored before returning.
std::optional<std::string> availableData(int fd, double timeoutSeconds);

} // namespace trelix::PipePolling
