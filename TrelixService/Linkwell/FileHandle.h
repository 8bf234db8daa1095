// An open file descriptor that can travel inside a message. Copies share one
// descriptor, which is closed when the last copy goes; sending one passes a
// duplicate, so the sender keeps its own.
#pragma once

#include "Linkwell/UniqueFd.h"

#include <memory>

namespace linkwell {

class FileHandle {
public:
    FileHandle() = default;
    // Takes ownership of fd.
    static FileHandle adopt(UniqueFd fd);
    // A handle on a close-on-exec duplicate of fd; throws std::system_error
    // when fd cannot be duplicated.
    static FileHandle duplicating(int fd);

    bool valid() const { return fd_ && fd_->valid(); }
    // The descriptor, owned by the handle; -1 when empty.
    int fd() const { return fd_ ? fd_->get() : -1; }

    bool operator==(const FileHandle& other) const { return fd_ == other.fd_; }

private:
    std::shared_ptr<UniqueFd> fd_;
};

} // namespace linkwell
