// The recursive mutex wrapper that the service and the task executable use
// for every lock: a thread holding it may take it again.
#pragma once

#include <pthread.h>

#include <type_traits>
#include <utility>

namespace trelix {

// Owns one POSIX mutex. A failure of any pthread call ends the process: a
// lock that cannot be trusted leaves nothing sound to continue with.
class PThreadMutexLock {
public:
    enum class MutexType { recursive, normal };

    explicit PThreadMutexLock(MutexType type);
    ~PThreadMutexLock();
    PThreadMutexLock(const PThreadMutexLock&) = delete;
    PThreadMutexLock& operator=(const PThreadMutexLock&) = delete;

    void lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

class MutexSynchronized {
public:
    MutexSynchronized() : mutex_(PThreadMutexLock::MutexType::recursive) {}

    // Runs body under the lock and returns its value; the lock is released
    // also when body throws.
    template <class Body> decltype(auto) synchronized(Body&& body) {
        mutex_.lock();
        struct Unlock {
            PThreadMutexLock& m;
            ~Unlock() { m.unlock(); }
        } unlock{mutex_};
        return std::forward<Body>(body)();
    }

    // For std::lock_guard / std::unique_lock.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    PThreadMutexLock mutex_;
};

} // namespace trelix
