// The one thread that children meant to die with this process are forked
// from: the kernel sends a child's parent-death signal when the thread that
// forked it ends, and that must be the process's end, not a worker's.
#pragma once

#include "Posix/ProcessSpawn.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace orvane::posix {

class SpawnThread {
public:
    // Started on first use and never ended.
    static SpawnThread& shared();

    // spawnProcess(plan) run on the lasting thread; blocks the caller until
    // it is done and throws what spawnProcess throws.
    pid_t spawn(const SpawnPlan& plan);

    SpawnThread(const SpawnThread&) = delete;
    SpawnThread& operator=(const SpawnThread&) = delete;

private:
    SpawnThread();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::packaged_task<pid_t()>> tasks_;
};

} // namespace orvane::posix
