// Coordinated access to the files of one sync folder area, the stand-in for
// the platform's file coordination: a flock on ".orvane-sync.lock" in the
// folder, shared while reading and exclusive while writing or deleting. The
// lock is on a file of its own because a lock on the record itself would die
// with the rename that replaces it. The folder is opened once, without
// following a symbolic link, and its files are reached relative to that
// descriptor, so a link planted in place of an area never leads out of it.
#pragma once

#include "Posix/UniqueFd.h"

#include <filesystem>

namespace orvane::sync {

class CoordinatedFolder {
public:
    static constexpr const char* lockFileName = ".orvane-sync.lock";

    enum class Access { reading, writing };

    // Blocks until the lock is had. Throws std::system_error when the folder
    // is missing, is a symbolic link or no directory, or when the lock cannot
    // be had.
    CoordinatedFolder(const std::filesystem::path& folder, Access access);
    CoordinatedFolder(CoordinatedFolder&&) noexcept = default;
    CoordinatedFolder& operator=(CoordinatedFolder&&) noexcept = default;

    // The folder's descriptor, for openat, renameat and unlinkat.
    int fd() const { return folder_.get(); }

private:
    posix::UniqueFd folder_;
    posix::UniqueFd lock_; // closing it releases the lock
};

} // namespace orvane::sync
