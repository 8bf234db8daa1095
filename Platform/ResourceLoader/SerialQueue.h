// A labelled serial queue: work posted to it runs one item at a time, in
// order, on its own thread. The resource loader calls each delegate on the
// queue the delegate was registered with.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orvane {

class SerialQueue {
public:
    // The label names the queue's thread (cut to the 15 characters a thread
    // name can hold), so it shows in debuggers and crash reports.
    explicit SerialQueue(std::string label);
    // Runs what is still queued, then ends the thread. Destroyed from its own
    // work (the last owner let go there), it lets the thread finish by itself.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues work; it runs after everything posted before it. An exception
    // that escapes the work is dropped so that the queue keeps running.
    void post(std::function<void()> work);

    // True on the queue's own thread.
    bool isCurrent() const;

private:
    struct State;
    std::string label_;
    std::shared_ptr<State> state_; // shared with the thread, which may outlive this object
    std::thread thread_;
};

} // namespace orvane
