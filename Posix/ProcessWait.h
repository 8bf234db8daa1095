// Waiting for a child process and reading what its end says.
#pragma once

#include <optional>
#include <sys/types.h>

namespace orvane::posix {

// Blocks until pid ends and reaps it, carrying on after interruptions: its
// wait status, or none when pid is no child of this process to wait for.
std::optional<int> waitForProcess(pid_t pid);

// The shell's reading of a wait status: the exit code, or 128 plus the number
// of the signal that ended the process; -1 for a status that is neither.
int exitCodeOf(int waitStatus);

} // namespace orvane::posix
