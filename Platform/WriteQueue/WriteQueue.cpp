#include "Platform/WriteQueue/WriteQueue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace orvane {

WriteQueue::WriteQueue(std::string threadName)
    : thread_([this](std::stop_token stop) { run(stop); }) {
    // Named from here, so the name is there as soon as the queue exists.
    pthread_setname_np(thread_.native_handle(), threadName.substr(0, 15).c_str());
}

WriteQueue::~WriteQueue() {
    drain();
    thread_.request_stop();
    // The stop request wakes the thread through the condition variable; join
    // happens in the jthread's destructor.
}

void WriteQueue::post(std::function<void()> work) {
    {
        const std::lock_guard guard(lock_);
        items_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void WriteQueue::drain() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return items_.empty() && !running_; });
}

void WriteQueue::run(const std::stop_token& stop) {
    // Background priority: saves must never compete with the interface. On
    // Linux the nice value of PRIO_PROCESS with a thread id is per thread.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);

    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, stop, [this] { return !items_.empty(); });
        if (items_.empty())
            return; // stop requested and nothing left
        std::function<void()> work = std::move(items_.front());
        items_.pop_front();
        running_ = true;
        guard.unlock();
        try {
            work();
        } catch (...) {
            // A failed write leaves the old file; there is no one to tell.
        }
        work = nullptr;
        guard.lock();
        running_ = false;
        if (items_.empty())
            idle_.notify_all();
    }
}

} // namespace orvane
