// Owning file-descriptor handle and a close-on-exec pipe, so that descriptors
// the task opens never leak into the driver it starts.
#pragma once

#include <utility>

namespace cinderjob {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);

    // A close-on-exec duplicate of fd (numbered 3 or above), or an invalid
    // handle when dup fails.
    static UniqueFd duplicate(int fd);

private:
    int fd_ = -1;
};

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;

    // Both ends close-on-exec; throws std::system_error when pipe2 fails.
    static Pipe create();
};

} // namespace cinderjob
