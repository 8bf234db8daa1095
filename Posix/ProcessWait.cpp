/*
 * Reaps a child with waitpid and turns its raw status into a shell-style code.
 */
#include "Posix/ProcessWait.h"

#include <cerrno>
#include <sys/wait.h>

namespace orvane::posix {

std::optional<int> waitForProcess(pid_t pid) {
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid)
        return std::nullopt;
    return status;
}

int exitCodeOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    // A child ended by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace orvane::posix
