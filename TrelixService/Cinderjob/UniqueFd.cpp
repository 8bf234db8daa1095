/*
 * Makes the system calls behind the descriptor handle and the pipe.
 */
#include "Cinderjob/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace cinderjob {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    // A negative fd leaves the handle empty, which is how the destructor's reset() ends.
    fd_ = fd;
}

UniqueFd UniqueFd::duplicate(int fd) {
    return UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

Pipe Pipe::create() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

} // namespace cinderjob
