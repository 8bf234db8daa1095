#include "Posix/TreeRemoval.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::posix {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Folders this far up the walk stay open; deeper ones close their oldest
// ancestors, which are found again through ".." on the way back up.
constexpr std::size_t openLevels = 32;

// One folder on the way down: its name in its parent and its identity, so a
// folder reopened through ".." is known to be the same one.
struct Level {
    Dir dir;
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
};

Dir openFolderAt(int parentFd, const char* name, struct stat& info) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fstat(fd, &info) == 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr)
        ::close(fd);
    return Dir(dir);
}

int fdOf(const Level& level) {
    return ::dirfd(level.dir.get());
}

// Reopens levels[index] from its open child through "..".
bool reopenParent(std::vector<Level>& levels, std::size_t index) {
    struct stat info {};
    Dir dir = openFolderAt(fdOf(levels[index + 1]), "..", info);
    if (!dir || info.st_dev != levels[index].device || info.st_ino != levels[index].inode)
        return false;
    levels[index].dir = std::move(dir);
    return true;
}

} // namespace

bool removeTreeAt(int parentFd, const std::string& name) {
    if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;

    std::vector<Level> levels;
    const auto descend = [&levels](int fd, const char* child) {
        struct stat info {};
        // A folder without the owner's read and search bits cannot be
        // emptied: give them back first (nothing changes for others).
        if (::fstatat(fd, child, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            (info.st_mode & 0700) != 0700)
            ::fchmodat(fd, child, info.st_mode | 0700, 0);
        Dir dir = openFolderAt(fd, child, info);
        if (!dir)
            return false;
        levels.push_back({std::move(dir), child, info.st_dev, info.st_ino});
        if (levels.size() > openLevels)
            levels[levels.size() - openLevels - 1].dir.reset();
        return true;
    };
    if (!descend(parentFd, name.c_str()))
        return errno == ENOENT;

    while (!levels.empty()) {
        const int fd = fdOf(levels.back());
        errno = 0;
        const dirent* entry = ::readdir(levels.back().dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                return false;
            // Emptied: remove the folder from its parent, reopened if need be.
            const std::size_t index = levels.size() - 1;
            if (index > 0 && !levels[index - 1].dir && !reopenParent(levels, index - 1))
                return false;
            const int parent = index > 0 ? fdOf(levels[index - 1]) : parentFd;
            const std::string folder = levels.back().name;
            levels.pop_back();
            if (::unlinkat(parent, folder.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return false;
            continue;
        }
        const char* child = entry->d_name;
        if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0')))
            continue;
        if (::unlinkat(fd, child, 0) == 0 || errno == ENOENT)
            continue;
        if ((errno != EISDIR && errno != EPERM) || !descend(fd, child))
            return false;
    }
    return true;
}

bool removeTree(const std::string& path) {
    return removeTreeAt(AT_FDCWD, path);
}

} // namespace orvane::posix
