/*
 * Opens a folder and takes a flock on that same descriptor, so the lock and later relative file
 * access concern one directory even if its path is renamed. The constructor returns only with the
 * lock held. When it throws, the already built folder_ member closes the descriptor.
 */
#include "CoordinatedFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace orvane::sync {

namespace {

constexpr std::chrono::milliseconds lockStep{5};

[[noreturn]] void failOnFolder(const char* what, const std::filesystem::path& folder) {
    throw std::system_error(errno, std::generic_category(),
                            std::string(what) + " " + folder.string());
}

} // namespace

FolderBusy::FolderBusy(const std::filesystem::path& folder)
    : std::system_error(EWOULDBLOCK, std::generic_category(),
                        "the folder stays locked: " + folder.string()) {}

CoordinatedFolder::CoordinatedFolder(const std::filesystem::path& folder, Access access) {
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_)
        failOnFolder("cannot open the folder", folder);
    // LOCK_NB makes a held lock fail with EWOULDBLOCK instead of sleeping in the kernel, where the
    // deadline could not be checked.
    const int operation = (access == Access::reading ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    while (::flock(folder_.get(), operation) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            failOnFolder("cannot lock", folder);
        // Checked after a failed attempt, so the lock is tried at least once.
        if (std::chrono::steady_clock::now() >= deadline)
            throw FolderBusy(folder);
        std::this_thread::sleep_for(lockStep);
    }
}

} // namespace orvane::sync
