#include "SyncIO.h"

#include "CoordinatedFolder.h"
#include "Posix/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <system_error>
#include <unistd.h>

namespace orvane::sync {

namespace {

namespace fs = std::filesystem;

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
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            throw EncodeError("a number that is not finite cannot be written");
        if (const auto whole = exactInteger<std::int64_t>(number))
            return *whole;
        return number;
    }
    return json::Parsed(value);
}

std::optional<std::string> readAllOf(int fd) {
    std::string bytes;
    std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

std::optional<std::string> readAt(int folder, const std::string& name) {
    const posix::UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    return readAllOf(file.get());
}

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
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '/')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::optional<std::string> SyncIO::readBytes(const fs::path& file) {
    try {
        const CoordinatedFolder folder(file.parent_path(), CoordinatedFolder::Access::reading);
        return readAt(folder.fd(), file.filename().string());
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

void SyncIO::writeBytes(const std::string& bytes, const fs::path& file) {
    const CoordinatedFolder folder(file.parent_path(), CoordinatedFolder::Access::writing);
    const std::string name = file.filename().string();
    if (readAt(folder.fd(), name) == bytes)
        return; // unchanged: the file and its modification time stay as they are

    const std::string temporary = temporaryName(name);
    posix::UniqueFd out(::openat(folder.fd(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out)
        fail("cannot create a temporary file for", file);
    const auto discard = [&](const char* what) {
        const int error = errno;
        out.reset();
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        errno = error;
        fail(what, file);
    };
    if (!writeWhole(out.get(), bytes))
        discard("cannot write");
    if (::fsync(out.get()) != 0)
        discard("cannot sync");
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        errno = error;
        fail("cannot write", file);
    }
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
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return files;
    DIR* listing = ::fdopendir(fd); // owns fd from here on
    if (listing == nullptr) {
        ::close(fd);
        return files;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (fs::path(name).extension() == ".json")
            files.push_back(folder / name);
    }
    ::closedir(listing);
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return files;
}

} // namespace orvane::sync
