/*
 * Runs posted work on one thread that sleeps until there is work or the queue ends. post() and the
 * destructor change the State under its lock and then wake the thread. The thread takes items from
 * the front and runs them with the lock released, so work may itself call post().
 */
#include "Platform/ResourceLoader/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace orvane {

struct SerialQueue::State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    bool stopping = false;

    void run() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return stopping || !work.empty(); });
                if (work.empty())
                    return; // stopping, and drained
                next = std::move(work.front());
                work.pop_front();
            }
            try {
                next();
            } catch (...) {
            }
        }
    }
};

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
    // Captures the State and not this, because a detached thread goes on after the SerialQueue is
    // destroyed.
    thread_ = std::thread([state = state_] { state->run(); });
    pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    // A thread cannot join itself, so the last owner letting go inside the work means detaching.
    if (isCurrent())
        thread_.detach();
    else
        thread_.join();
}

void SerialQueue::post(std::function<void()> work) {
    {
        const std::lock_guard guard(state_->lock);
        state_->work.push_back(std::move(work));
    }
    state_->wake.notify_one();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

} // namespace orvane
