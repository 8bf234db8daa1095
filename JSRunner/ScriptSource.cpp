/*
 * Reads a script file whole as bytes, then converts them from UTF-8 to UTF-16; a file that cannot
 * be opened or read gives nothing.
 */
#include "ScriptSource.h"

#include "Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace jsrunner {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor number twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

std::optional<std::string> readWholeFile(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        // Zero means end of file, so an empty file gives an empty string, not a failure.
        if (count == 0) {
            return bytes;
        }
        if (count < 0) {
            // A signal interrupted the call before it read anything, so repeating it loses no
            // bytes.
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt; // EISDIR for a directory, EIO, …
        }
        // Only count bytes of chunk are valid: 100,000 bytes may arrive as 65,536 and then 34,464.
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace

std::optional<std::u16string> loadScriptSource(const std::string& path) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return utf16FromUtf8(*bytes);
}

} // namespace jsrunner
