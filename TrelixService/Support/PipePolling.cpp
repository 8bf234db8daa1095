/*
 * Waits for readability with poll, then takes at most one 64 KiB chunk in a read that cannot
 * block; whatever is left stays for the next call.
 */
#include "Support/PipePolling.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace trelix::PipePolling {
namespace {

constexpr std::size_t readChunkSize = 64 * 1024;

// Puts the descriptor into non-blocking mode for the lifetime of the object
// and restores whatever flags it had before.
class NonBlockingScope {
public:
    explicit NonBlockingScope(int fd) : fd_(fd), savedFlags_(fcntl(fd, F_GETFL)) {
        // -1 means the flags could not be read; they are then neither changed nor restored.
        if (savedFlags_ != -1) {
            fcntl(fd_, F_SETFL, savedFlags_ | O_NONBLOCK);
        }
    }
    ~NonBlockingScope() {
        if (savedFlags_ != -1) {
            fcntl(fd_, F_SETFL, savedFlags_);
        }
    }
    NonBlockingScope(const NonBlockingScope&) = delete;
    NonBlockingScope& operator=(const NonBlockingScope&) = delete;

private:
    int fd_;
    int savedFlags_;
};

} // namespace

int poll(int fd, double timeoutSeconds) {
    pollfd entry{fd, POLLIN, 0};
    // The cast cuts off the fraction: 0.0015 s waits 1 ms, and 0.0005 s does not wait.
    const int milliseconds = timeoutSeconds < 0 ? -1 : static_cast<int>(timeoutSeconds * 1000.0);
    return ::poll(&entry, 1, milliseconds);
}

std::optional<std::string> availableData(int fd, double timeoutSeconds) {
    // A time-out (0) and a failed poll (-1) both end here as nothing.
    if (poll(fd, timeoutSeconds) != 1) {
        return std::nullopt;
    }
    NonBlockingScope nonBlocking(fd);
    std::string data(readChunkSize, '\0');
    ssize_t count;
    do {
        count = ::read(fd, data.data(), data.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        // The exception captures errno before the scope's destructor calls fcntl, which could
        // overwrite it.
        throw std::system_error(errno, std::generic_category(), "read");
    }
    data.resize(static_cast<std::size_t>(count));
    return data;
}

} // namespace trelix::PipePolling
