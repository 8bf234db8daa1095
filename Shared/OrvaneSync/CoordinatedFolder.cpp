#include "CoordinatedFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>

namespace orvane::sync {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& folder) {
    throw std::system_error(errno, std::generic_category(),
                            std::string(what) + " " + folder.string());
}

} // namespace

CoordinatedFolder::CoordinatedFolder(const std::filesystem::path& folder, Access access) {
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_)
        fail("cannot open the folder", folder);
    lock_.reset(
        ::openat(folder_.get(), lockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A reader may lack the right to create the lock file; an existing one
    // serves it read-only as well.
    if (!lock_ && access == Access::reading)
        lock_.reset(::openat(folder_.get(), lockFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock_)
        fail("cannot open the lock of", folder);
    const int operation = access == Access::reading ? LOCK_SH : LOCK_EX;
    while (::flock(lock_.get(), operation) != 0)
        if (errno != EINTR)
            fail("cannot lock", folder);
}

} // namespace orvane::sync
