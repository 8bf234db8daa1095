// Time for the blocking retry loops of the stream adapters, which run on
// worker threads: the real clock in the application, a manual one in tests so
// that a minute of retries runs in no time.
#pragma once

#include "Platform/Core/Date.h"

#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

namespace orvane {

class WorkerClock {
public:
    virtual ~WorkerClock() = default;
    virtual Date now() const = 0;
    // Blocks the calling thread; false when stop was requested first.
    virtual bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop) = 0;

    static WorkerClock& system();
};

// Every sleep returns at once and moves the time on by its duration.
// Thread-safe.
class ManualWorkerClock final : public WorkerClock {
public:
    explicit ManualWorkerClock(Date start = Date::now()) : now_(start) {}
    Date now() const override;
    bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop) override;
    std::vector<std::chrono::milliseconds> sleeps() const;

private:
    mutable std::mutex lock_;
    Date now_;
    std::vector<std::chrono::milliseconds> sleeps_;
};

} // namespace orvane
