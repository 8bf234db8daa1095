/*
 * Closes, duplicates and makes descriptors for their single owner. Those created here get
 * close-on-exec in the creating call itself, so a child started by another thread in between
 * cannot inherit them.
 */
#include "Posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace orvane::posix {

void UniqueFd::reset(int fd) {
    // Taking the number already held must not close it, or the object would own a dead descriptor.
    if (fd_ >= 0 && fd_ != fd) {
        // close(2) always releases the number, even when it reports EINTR.
        ::close(fd_);
    }
    fd_ = fd;
}

UniqueFd UniqueFd::duplicate(int lowest) const {
    return duplicateOf(fd_, lowest);
}

UniqueFd UniqueFd::duplicateOf(int fd, int lowest) {
    if (fd < 0) {
        errno = EBADF;
        return UniqueFd();
    }
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, lowest));
}

PipePair makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    return PipePair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

bool setNonBlocking(int fd, bool nonBlocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    // F_SETFL replaces the status flags together, so the current ones are carried over.
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

} // namespace orvane::posix
