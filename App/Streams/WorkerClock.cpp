/*
 * Backs one interface with two clocks: a shared real one whose sleep is a wait that a stop request
 * can cut short, and a manual one that moves its own time under a mutex and records the durations
 * asked for.
 */
#include "Streams/WorkerClock.h"

#include <condition_variable>

namespace orvane {
namespace {

class SystemWorkerClock final : public WorkerClock {
public:
    Date now() const override { return Date::now(); }
    bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        // The mutex and condition variable are local because no other code notifies them; only the
        // deadline or the stop token ends the wait.
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        // Returns early only when stop is requested.
        wake.wait_for(guard, stop, duration, [] { return false; });
        return !stop.stop_requested();
    }
};

} // namespace

WorkerClock& WorkerClock::system() {
    static SystemWorkerClock clock;
    return clock;
}

Date ManualWorkerClock::now() const {
    const std::lock_guard guard(lock_);
    return now_;
}

bool ManualWorkerClock::sleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    // A stopped sleep neither moves the time nor enters the record.
    if (stop.stop_requested())
        return false;
    const std::lock_guard guard(lock_);
    // The floating-point duration keeps fractions: 1500 ms adds 1.5 seconds.
    now_ = now_.addingSeconds(std::chrono::duration<double>(duration).count());
    sleeps_.push_back(duration);
    return true;
}

std::vector<std::chrono::milliseconds> ManualWorkerClock::sleeps() const {
    const std::lock_guard guard(lock_);
    return sleeps_;
}

} // namespace orvane
