// Coordinated access to the files of one sync folder area, the stand-in for
// the platform's file coordination: a flock on the area's own directory
// descriptor, shared while reading and exclusive while writing or deleting.
// No lock file is made, so nothing of the locking is synced to the other
// devices. The folder is opened once, without following a symbolic link, and
// its files are reached relative to that descriptor, so a link planted in
// place of an area never leads out of it.
#pragma once

#include "Posix/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace orvane::sync {

// The lock was held by another writer for longer than the bounded wait.
class FolderBusy : public std::system_error {
public:
    explicit FolderBusy(const std::filesystem::path& folder);
};

class CoordinatedFolder {
public:
    enum class Access { reading, writing };

    // How long a lock held by someone else is waited for, in short steps,
    // before the access gives up: a peer that keeps the lock never blocks
    // the caller for longer.
    static constexpr std::chrono::milliseconds lockWait{200};

    // Throws FolderBusy when the lock is not had within lockWait, and
    // std::system_error when the folder is missing, is a symbolic link or no
    // directory.
    CoordinatedFolder(const std::filesystem::path& folder, Access access);
    CoordinatedFolder(CoordinatedFolder&&) noexcept = default;
    CoordinatedFolder& operator=(CoordinatedFolder&&) noexcept = default;

    // The folder's descriptor, for openat, renameat and unlinkat.
    int fd() const { return folder_.get(); }

private:
    posix::UniqueFd folder_; // closing it releases the lock
};

} // namespace orvane::sync
