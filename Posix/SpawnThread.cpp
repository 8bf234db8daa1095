/*
 * Passes spawn plans through a locked queue to one detached thread, which runs them in order; each
 * caller waits on a future for the pid or the exception.
 */
#include "Posix/SpawnThread.h"

#include <pthread.h>
#include <thread>

namespace orvane::posix {

SpawnThread& SpawnThread::shared() {
    static SpawnThread* thread = new SpawnThread(); // never destroyed
    return *thread;
}

pid_t SpawnThread::spawn(const SpawnPlan& plan) {
    // Capturing by reference works because get() below holds the caller, and so plan, until the
    // task has run.
    std::packaged_task<pid_t()> task([&plan] { return spawnProcess(plan); });
    auto result = task.get_future();
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
    return result.get();
}

SpawnThread::SpawnThread() {
    std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "orvane.spawn");
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // Other callers can queue while the task runs.
            lock.unlock();
            task();
            lock.lock();
        }
    }).detach();
}

} // namespace orvane::posix
