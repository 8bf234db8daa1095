// Timing and memory readings shared by the benchmark programs.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sys/resource.h>

namespace orvane::benchmarks {

// The fastest of rounds runs of work, in seconds.
template <class Work> double bestOf(int rounds, const Work& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The fastest of rounds runs of work, in seconds, each after an untimed
// prepare.
template <class Prepare, class Work>
double bestOf(int rounds, const Prepare& prepare, const Work& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        best = std::min(best, bestOf(1, work));
    }
    return best;
}

// The processor time of the calling thread, in seconds: what the window's
// thread spent, without the time it sat waiting for events or for a core
// on a busy machine.
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The process's peak resident memory so far, in KiB.
inline long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace orvane::benchmarks
