/*
 * Turns JSON values into the folder's file form and moves record bytes between memory and disk.
 * Reads, writes and removals take a CoordinatedFolder first and then work relative to its
 * descriptor, so the folder that was locked is the one used. writeBytes compares, fills a
 * temporary file and renames it; forEachRecord lists and reads an area under one lock. Reading
 * turns failures into empty results, while writing throws std::system_error built from errno,
 * which is why cleanup steps save and restore that value.
 */
#include "SyncIO.h"

#include "CoordinatedFolder.h"
#include "Posix/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/random.h>
#include <system_error>
#include <unistd.h>

namespace orvane::sync {

namespace {

namespace fs = std::filesystem;

// Takes the reason from errno, so a caller that cleans up first must put the original value back
// before calling.
[[noreturn]] void fail(const std::string& what, const fs::path& file) {
    throw std::system_error(errno, std::generic_category(), what + " " + file.string());
}

// Sorted keys (a Parsed object is a std::map), whole numbers as integers.
json::Parsed normalized(const json::Value& value) {
    if (value.is_object()) {
        json::Parsed out = json::Parsed::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = normalized(it.value());
        return out;
    }
    if (value.is_array()) {
        json::Parsed out = json::Parsed::array();
        for (const json::Value& item : value)
            out.push_back(normalized(item));
        return out;
    }
    // Floats are the one scalar kind that changes: 3.0 becomes the integer 3, 2.5 stays a double.
    // Strings, booleans, null and integers pass through as they are.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Tested before the integer conversion because JSON has no form for NaN or infinity.
        if (!std::isfinite(number))
            throw EncodeError("a number that is not finite cannot be written");
        if (const auto whole = exactInteger<std::int64_t>(number))
            return *whole;
        return number;
    }
    return json::Parsed(value);
}

// What reading one record file gave.
enum class FileRead { ok, absent, tooLarge };

// The whole of a regular file of at most SyncIO::maxRecordBytes. The size is
// checked before reading and again while reading, since a peer may still be
// writing the file.
FileRead readRegular(int fd, std::string& bytes) {
    struct stat info {};
    // Asking the descriptor rather than the path means the file checked is the file read, even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return FileRead::absent;
    if (static_cast<std::uint64_t>(info.st_size) > SyncIO::maxRecordBytes)
        return FileRead::tooLarge;
    bytes.clear();
    std::array<char, 16384> buffer;
    for (;;) {
        // A read may return less than the buffer holds, so only 0 counts as the end of the file.
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FileRead::absent;
        }
        if (got == 0)
            return FileRead::ok;
        // Catches a file that grew after fstat. The limit itself is allowed: 1048576 bytes in
        // total pass, one more is refused. On refusal, bytes holds a partial file that must not be
        // used.
        if (bytes.size() + static_cast<std::size_t>(got) > SyncIO::maxRecordBytes)
            return FileRead::tooLarge;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

// Opened without blocking (a FIFO would wait for a writer) and without
// following a link; only a regular file is read.
FileRead readAt(int folder, const std::string& name, std::string& bytes) {
    const posix::UniqueFd file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return FileRead::absent;
    return readRegular(file.get(), bytes);
}

// Folds absent and tooLarge into none. For writeBytes, none never equals the new bytes, so an
// oversized or unreadable old file is replaced.
std::optional<std::string> readAt(int folder, const std::string& name) {
    std::string bytes;
    if (readAt(folder, name, bytes) != FileRead::ok)
        return std::nullopt;
    return bytes;
}

// The ".json" entries of an open folder, sorted; the descriptor stays open.
std::vector<std::string> jsonNames(int folder) {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's stays usable. Both share one directory offset, hence the rewinddir below.
    const int listingFd = ::dup(folder);
    if (listingFd < 0)
        return names;
    DIR* listing = ::fdopendir(listingFd); // owns listingFd from here on
    if (listing == nullptr) {
        ::close(listingFd);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A leading dot starts no extension: ".a.json" is listed, but a file named just ".json" is
        // not.
        if (fs::path(name).extension() == ".json")
            names.emplace_back(name);
    }
    ::closedir(listing);
    // readdir promises no order; sorting makes the visiting order repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Continues after short writes from the first unwritten byte. On false, errno still holds the
// cause for the caller to report.
bool writeWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// ".<name>.tmp-<16 hex digits>": hidden, and never ending in ".json", so a
// listing never takes it for a record.
std::string temporaryName(const std::string& name) {
    std::array<unsigned char, 8> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
        throw std::system_error(errno, std::generic_category(), "getrandom");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "." + name + ".tmp-";
    for (const unsigned char byte : random) {
        // High half first, so the byte 0xa7 becomes "a7" and eight bytes give sixteen digits.
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xf]);
    }
    return out;
}

} // namespace

std::string SyncIO::encode(const json::Value& value) {
    const std::string text = json::serialize(normalized(value), 2);
    // A "/" occurs only inside strings (keys included) in JSON text.
    std::string out;
    // Room for one slash in sixteen characters, 1700 for a text of 1600; more slashes merely make
    // the string grow.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '/')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::optional<std::string> SyncIO::readBytes(const fs::path& file) {
    // Covers a folder that cannot be opened or locked; failures on the file itself already come
    // back as none from readAt.
    try {
        const CoordinatedFolder folder(file.parent_path(), CoordinatedFolder::Access::reading);
        return readAt(folder.fd(), file.filename().string());
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// The folder stays locked from the comparison to the rename, so coordinated processes cannot
// change the file in between. Until the rename, the old file keeps its name and content.
void SyncIO::writeBytes(const std::string& bytes, const fs::path& file) {
    const CoordinatedFolder folder(file.parent_path(), CoordinatedFolder::Access::writing);
    const std::string name = file.filename().string();
    if (readAt(folder.fd(), name) == bytes)
        return; // unchanged: the file and its modification time stay as they are

    const std::string temporary = temporaryName(name);
    // O_EXCL refuses a name that already exists, so another file is never overwritten. The
    // temporary file sits in the same folder because a rename cannot cross file systems.
    posix::UniqueFd out(::openat(folder.fd(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out)
        fail("cannot create a temporary file for", file);
    // Closing and unlinking can both change errno, so the original error is kept and restored for
    // fail, which throws; control does not come back from here.
    const auto discard = [&](const char* what) {
        const int error = errno;
        out.reset();
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        errno = error;
        fail(what, file);
    };
    if (!writeWhole(out.get(), bytes))
        discard("cannot write");
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(out.get()) != 0)
        discard("cannot sync");
    // release gives up ownership first, so the destructor does not close the descriptor again.
    // Closing is checked because some file systems report a write error only then.
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        errno = error;
        fail("cannot write", file);
    }
    // Replaces the old file in one step: a reader opening the name gets either the old file or the
    // new one, never a mixture.
    if (::renameat(folder.fd(), temporary.c_str(), folder.fd(), name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        errno = error;
        fail("cannot replace", file);
    }
    ::fsync(folder.fd()); // the rename itself; a failure here loses nothing already written
}

void SyncIO::remove(const fs::path& file) {
    try {
        const CoordinatedFolder folder(file.parent_path(), CoordinatedFolder::Access::writing);
        ::unlinkat(folder.fd(), file.filename().c_str(), 0);
    } catch (const std::system_error&) {
    }
}

std::vector<fs::path> SyncIO::jsonFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    // O_NOFOLLOW makes a folder that is itself a link give an empty list. Just names are collected
    // here, so a listed file may be gone when the caller opens it.
    const posix::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return files;
    for (const std::string& name : jsonNames(fd.get()))
        files.push_back(folder / name);
    return files;
}

// visit runs while the lock is held, and its view points into a buffer reused for the next file,
// so it must copy what it wants to keep.
std::optional<std::vector<std::string>>
SyncIO::forEachRecord(const fs::path& folder,
                      const std::function<void(const std::string&, std::string_view)>& visit) {
    std::vector<std::string> oversized;
    std::optional<CoordinatedFolder> area;
    try {
        // The two handlers keep different outcomes apart: a busy folder gives none, while one that
        // cannot be opened gives an empty list, meaning there is nothing to read.
        area.emplace(folder, CoordinatedFolder::Access::reading);
    } catch (const FolderBusy&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return oversized; // missing, a link or no folder: nothing in it
    }
    std::string bytes;
    for (const std::string& name : jsonNames(area->fd())) {
        switch (readAt(area->fd(), name, bytes)) {
        case FileRead::ok:
            visit(name, bytes);
            break;
        case FileRead::tooLarge:
            oversized.push_back(name);
            break;
        // The file vanished after the listing, could not be read or is not a regular file; it is
        // skipped without a report.
        case FileRead::absent:
            break;
        }
    }
    return oversized;
}

} // namespace orvane::sync
