/*
 * Unpacks a zip through libarchive below one open root folder, treating every entry as untrusted
 * input. expandedSize walks the headers alone and sums the announced sizes; expand walks the
 * archive again and checks each entry's name, type, size and mode before creating anything for it.
 * Entries are reached through openFolder, which steps down by descriptor instead of by path.
 * Folder modes are collected along the way and set after the last entry. A failure returns at once
 * and leaves what was already written in place.
 */
#include "ArchiveExpander.h"

#include "Platform/CodeSignature/ArchiveLibrary.h"
#include "Platform/Core/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::pellmor::ArchiveExpander {
namespace {

const ArchiveLibrary& libarchive() {
    return ArchiveLibrary::load();
}

struct ReaderDeleter {
    void operator()(archive* a) const { libarchive().readFree(a); }
};

// A name that stays inside the destination and can be removed again:
// relative, no "." or ".." components, no empty component but a trailing
// slash of a folder, within the depth and length limits.
std::optional<QStringList> confinedParts(const QString& name, const Limits& limits) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        QFile::encodeName(name).size() > limits.pathBytes)
        return std::nullopt;
    // "a/b/" splits into "a", "b" and an empty last part, which is dropped; the empty middle part
    // of "a//b" stays and is refused in the loop below.
    QStringList parts = name.split(QLatin1Char('/'));
    if (parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty() || parts.size() > limits.depth)
        return std::nullopt;
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            QFile::encodeName(part).size() > limits.nameBytes)
            return std::nullopt;
    return parts;
}

// Permission bits as created: never writable by group or others.
mode_t createdMode(mode_t mode) {
    // The mask also drops the setuid, setgid and sticky bits: 0775 becomes 0755.
    return mode & 0755;
}

// None when the archive cannot be read, and when libarchive cannot be
// opened on this machine.
std::unique_ptr<archive, ReaderDeleter> openZip(const QString& archivePath) {
    // Forces the library to load inside the try, so a failed load becomes a null reader that
    // callers report as an unreadable archive, not an exception leaving expand.
    try {
        (void)libarchive();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    std::unique_ptr<archive, ReaderDeleter> reader(libarchive().readNew());
    libarchive().readSupportFormatZip(reader.get());
    const QByteArray archiveName = QFile::encodeName(archivePath);
    if (libarchive().readOpenFilename(reader.get(), archiveName.constData(), 64 * 1024) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

// Opens (creating when missing) the folder at parts under root, one
// component at a time and never through a link, so nothing lands outside root.
UniqueFd openFolder(int root, const QStringList& parts, qsizetype count) {
    // Works on a duplicate, so the caller owns the result and root stays open for the next entry.
    // With a count of 0 the result is root's own folder.
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (qsizetype i = 0; i < count && current; ++i) {
        const QByteArray part = QFile::encodeName(parts[i]);
        // The folder may exist from an earlier entry, so EEXIST is accepted. If the name belongs
        // to a file or a link instead, the openat below fails through O_DIRECTORY and O_NOFOLLOW.
        if (::mkdirat(current.get(), part.constData(), 0700) != 0 && errno != EEXIST)
            return UniqueFd();
        current = UniqueFd(::openat(current.get(), part.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

// write may take fewer bytes than asked, so the loop advances by what was taken until nothing is
// left.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, otherwise the loop could spin without progress.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

struct FolderMode {
    QStringList parts;
    mode_t mode;
};

} // namespace

std::optional<std::int64_t> expandedSize(const QString& archivePath) {
    const auto reader = openZip(archivePath);
    if (!reader)
        return std::nullopt;
    std::int64_t total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = libarchive().readNextHeader(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return total;
        if (status != ARCHIVE_OK)
            return std::nullopt;
        // An entry without an announced size adds nothing, so the total can be lower than what
        // expanding really writes.
        if (libarchive().entrySizeIsSet(entry) && libarchive().entrySize(entry) > 0)
            total += libarchive().entrySize(entry);
        if (libarchive().readDataSkip(reader.get()) != ARCHIVE_OK)
            return std::nullopt;
    }
}

Expansion expand(const QString& archivePath, const QString& destination, Limits limits) {
    constexpr Expansion unreadable = Expansion::unreadable;
    if (!QDir().mkpath(destination))
        return unreadable;
    const UniqueFd root(::open(QFile::encodeName(destination).constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root)
        return unreadable;
    const auto reader = openZip(archivePath);
    if (!reader)
        return unreadable;

    std::int64_t written = 0;
    std::int64_t entries = 0;
    // Folder modes are applied at the end, so a read-only folder can still
    // receive its entries.
    std::vector<FolderMode> folders;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = libarchive().readNextHeader(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return unreadable;
        const char* utf8 = libarchive().entryPathnameUtf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString();
        const auto parts = confinedParts(name, limits);
        const mode_t mode = libarchive().entryMode(entry);
        const auto type = libarchive().entryFiletype(entry);
        // The order matters: parts is tested here before it is dereferenced below. The announced
        // size is compared with the remaining allowance instead of being added to written, which
        // cannot overflow; with 3 GiB written of 4, an entry announcing more than 1 GiB is
        // refused.
        if (++entries > limits.entries || !parts ||
            (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) ||
            libarchive().entryHardlink(entry) != nullptr ||
            (libarchive().entrySizeIsSet(entry) &&
             libarchive().entrySize(entry) > limits.totalBytes - written))
            return unreadable;
        // A link's own mode means nothing; anything else with these bits is
        // not what the signer signed.
        if (type != AE_IFLNK && (mode & 07022) != 0)
            return Expansion::unsafeMode;
        const bool isFolder = type == AE_IFDIR;
        // A folder entry "a/b" opens and creates both parts; a file or link "a/b" opens only "a",
        // and "b" is created inside it.
        const UniqueFd parent = openFolder(root.get(), *parts, parts->size() - (isFolder ? 0 : 1));
        if (!parent)
            return unreadable;
        if (isFolder) {
            folders.push_back({*parts, createdMode(mode)});
            continue;
        }
        const QByteArray last = QFile::encodeName(parts->last());
        if (type == AE_IFLNK) {
            const char* target = libarchive().entrySymlink(entry);
            // The target is stored as given. A later entry named below this link fails in
            // openFolder, and a name that already exists makes symlinkat fail.
            if (target == nullptr || ::symlinkat(target, parent.get(), last.constData()) != 0)
                return unreadable;
            continue;
        }
        // O_EXCL refuses a second entry of the same name, so an earlier file is never overwritten.
        // The file stays private to its owner until its final mode is set.
        const UniqueFd file(::openat(parent.get(), last.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file)
            return unreadable;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        std::int64_t position = 0;
        for (;;) {
            const int read = libarchive().readDataBlock(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            // Blocks are written one after another without seeking, so each must start where the
            // last ended. A gap, such as offset 131072 at position 65536, would shift the content
            // and is refused.
            if (read != ARCHIVE_OK || offset != position)
                return unreadable;
            // Counts the bytes really delivered, across all files, since an announced size may be
            // absent or too small.
            written += static_cast<std::int64_t>(size);
            if (written > limits.totalBytes ||
                !writeAll(file.get(), static_cast<const char*>(block), size))
                return unreadable;
            position += static_cast<std::int64_t>(size);
        }
        // Set explicitly because the process's umask would filter a mode passed to openat.
        if (::fchmod(file.get(), createdMode(mode)) != 0)
            return unreadable;
    }
    // Folders are reopened by their parts, so no descriptor is held per folder during the walk.
    // The owner bits are always added, so 0555 becomes 0755 and folders further down the list can
    // still be reached through it.
    for (const FolderMode& folder : folders) {
        const UniqueFd fd = openFolder(root.get(), folder.parts, folder.parts.size());
        if (!fd || ::fchmod(fd.get(), folder.mode | 0700) != 0)
            return unreadable;
    }
    return Expansion::expanded;
}

} // namespace orvane::pellmor::ArchiveExpander
