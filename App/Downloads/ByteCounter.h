// The bytes fetched so far by the fetch tasks of one download, shared with
// the progress ticker on the main thread.
#pragma once

#include <cstdint>
#include <mutex>

namespace orvane {

class ByteCounter {
public:
    void add(std::int64_t bytes) {
        const std::lock_guard guard(lock_);
        n_ += bytes;
    }
    std::int64_t read() const {
        const std::lock_guard guard(lock_);
        return n_;
    }

private:
    mutable std::mutex lock_;
    std::int64_t n_ = 0;
};

} // namespace orvane
