// One background thread that runs file writes in the order they were queued,
// so the caller never waits for the disk and the last write always wins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

class WriteQueue {
public:
    // threadName is what tools such as top show (at most 15 bytes are kept).
    explicit WriteQueue(std::string threadName);
    // Runs every item still queued, then stops the thread.
    ~WriteQueue();

    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Queues work and returns at once. An exception thrown by work ends that
    // item only.
    void post(std::function<void()> work);

    // Blocks until every item queued before the call has run. Must not be
    // called from a queued item.
    void drain();

private:
    void run(const std::stop_token& stop);

    std::mutex lock_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> items_;
    bool running_ = false; // an item has been taken and is running
    std::jthread thread_;  // last: starts once everything above exists
};

} // namespace orvane
