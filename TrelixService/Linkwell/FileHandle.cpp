/*
 * Both ways to make a handle end in adopt, so a duplicate gets one shared owner just like a
 * descriptor handed over.
 */
#include "Linkwell/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace linkwell {

FileHandle FileHandle::adopt(UniqueFd fd) {
    FileHandle handle;
    handle.fd_ = std::make_shared<UniqueFd>(std::move(fd));
    return handle;
}

FileHandle FileHandle::duplicating(int fd) {
    // A negative fd skips fcntl, so errno says nothing and EBADF is reported.
    UniqueFd copy(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        throw std::system_error(fd < 0 ? EBADF : errno, std::generic_category(), "dup");
    return adopt(std::move(copy));
}

} // namespace linkwell
