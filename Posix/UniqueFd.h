// Sole ownership of one POSIX file descriptor, closed when the owner goes,
// and the close-on-exec pipes the programs make, so descriptors never leak
// into the children they start.
#pragma once

#include <utility>

namespace orvane::posix {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }
    // Closes the current descriptor (errors ignored) and takes fd.
    void reset(int fd = -1);

    // A close-on-exec duplicate numbered lowest or above; invalid when dup
    // fails (errno set).
    UniqueFd duplicate(int lowest = 0) const;
    static UniqueFd duplicateOf(int fd, int lowest = 0);

private:
    int fd_ = -1;
};

// A close-on-exec pipe: first the reading end, then the writing end.
struct PipePair {
    UniqueFd read;
    UniqueFd write;
};
// Throws std::system_error when the pipe cannot be made.
PipePair makePipe();

// Marks fd non-blocking (or blocking again); false when fcntl fails.
bool setNonBlocking(int fd, bool nonBlocking = true);

} // namespace orvane::posix
