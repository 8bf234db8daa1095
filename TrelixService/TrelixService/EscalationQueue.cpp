/*
 * Runs delayed work on one detached thread, which sleeps until the earliest due time or until
 * schedule() adds something.
 */
#include "TrelixService/EscalationQueue.h"

#include <pthread.h>
#include <thread>

namespace trelix {

EscalationQueue& EscalationQueue::shared() {
    // Never destroyed: its worker may still run while the process exits.
    static EscalationQueue* queue = new EscalationQueue();
    return *queue;
}

EscalationQueue::EscalationQueue() {
    std::thread([this] { run(); }).detach();
}

void EscalationQueue::schedule(std::chrono::duration<double> delay, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
        // The sequence number keeps steps with the same due time apart; without it, emplace()
        // would drop the second.
        work_.emplace(std::make_pair(due, sequence_++), std::move(work));
    }
    changed_.notify_one();
}

void EscalationQueue::run() {
    ::pthread_setname_np(::pthread_self(), "trelix.escalate");
    std::unique_lock lock(mutex_);
    for (;;) {
        if (work_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto first = work_.begin();
        if (Clock::now() < first->first.first) {
            changed_.wait_until(lock, first->first.first);
            continue;
        }
        auto work = std::move(first->second);
        work_.erase(first);
        // Work runs unlocked because it may call schedule(), as the second SIGTERM step does, and
        // that locks this mutex.
        lock.unlock();
        work();
        lock.lock();
    }
}

} // namespace trelix
