// One serial queue of delayed work shared by all task supervisors: the later
// steps of a signal escalation run here, one at a time, in time order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace trelix {

class EscalationQueue {
public:
    static constexpr const char* label = "com.quillmarsh.TrelixService.escalation";

    // Created on first use; lives as long as the process.
    static EscalationQueue& shared();

    void schedule(std::chrono::duration<double> delay, std::function<void()> work);

private:
    EscalationQueue();
    void run();

    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Keyed by due time, then by order of scheduling.
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> work_;
    std::uint64_t sequence_ = 0;
};

} // namespace trelix
