/*
 * Looks up, deletes and brings in files by name, relative to a descriptor of the area that
 * CoordinatedFolder opens for reading or writing. Lookups and deletion turn a failure to open the
 * area into "not there" or nothing done, while moveIn reports its failures as exceptions. It tries
 * a plain rename first and copies only when the source lies on another file system.
 */
#include "Sync/VideosArea.h"

#include "OrvaneSync/CoordinatedFolder.h"
#include "Posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

using sync::CoordinatedFolder;

// Reads errno, so it must come straight after the failed call, before anything that could set
// errno again.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// None for a missing name and also for a link, a directory or a device, as only regular files
// count.
std::optional<struct stat> fileStat(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return info;
}

// Copies the whole of source into target.
void copyAll(int source, int target) {
    // One MiB, held on the heap since it would be large for a thread's stack.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read");
        }
        if (got == 0)
            return;
        // A write may take less than it was offered: of 1000 bytes read, 600 may go out first, and
        // the next round sends the other 400 from offset 600.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(target, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail("write");
            }
            done += put;
        }
    }
}

} // namespace

bool VideosArea::has(const std::string& name) const {
    return size(name).has_value();
}

// An area that cannot be opened gives the same answer as a missing file, while an empty file gives
// 0, so has() is true for it.
std::optional<std::int64_t> VideosArea::size(const std::string& name) const {
    try {
        const CoordinatedFolder area(folder_, CoordinatedFolder::Access::reading);
        if (const auto info = fileStat(area.fd(), name))
            return static_cast<std::int64_t>(info->st_size);
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

void VideosArea::remove(const std::string& name) const {
    try {
        const CoordinatedFolder area(folder_, CoordinatedFolder::Access::writing);
        ::unlinkat(area.fd(), name.c_str(), 0);
    } catch (const std::system_error&) {
    }
}

void VideosArea::moveIn(const std::filesystem::path& from, const std::string& name) const {
    {
        const CoordinatedFolder area(folder_, CoordinatedFolder::Access::writing);
        if (::renameat(AT_FDCWD, from.c_str(), area.fd(), name.c_str()) == 0)
            return;
        // Only a move between file systems goes on to the copy; other errors end here with the
        // source still in place.
        if (errno != EXDEV)
            fail("rename");
    }
    // Across file systems the copy is made into a hidden temporary of our
    // own without holding the area's lock, which others would otherwise wait
    // for as long as the copy takes; only the rename is made under it.
    const posix::UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!source.valid())
        fail("open");
    // One descriptor serves to create, rename and delete the temporary, so these steps stay in the
    // same directory even if the path comes to mean another.
    const posix::UniqueFd unlocked(
        ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!unlocked.valid())
        fail("open");
    // For clip.mp4 this is ".clip.mp4.partial". One left by a run that broke off is deleted first,
    // because O_EXCL refuses an existing name.
    const std::string temporary = "." + name + ".partial";
    ::unlinkat(unlocked.get(), temporary.c_str(), 0);
    const posix::UniqueFd target(::openat(unlocked.get(), temporary.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                          0644));
    if (!target.valid())
        fail("create");
    try {
        copyAll(source.get(), target.get());
        // The contents must reach the disk before the rename, or a crash could leave the final
        // name on an incomplete file.
        if (::fsync(target.get()) != 0)
            fail("fsync");
        const CoordinatedFolder area(folder_, CoordinatedFolder::Access::writing);
        if (::renameat(unlocked.get(), temporary.c_str(), area.fd(), name.c_str()) != 0)
            fail("rename");
        ::fsync(area.fd());
    } catch (...) {
        ::unlinkat(unlocked.get(), temporary.c_str(), 0);
        // The temporary is gone and from has not been touched, so the caller can try again.
        throw;
    }
    ::unlink(from.c_str());
}

} // namespace orvane
