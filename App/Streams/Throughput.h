// The network throughput the player has observed, smoothed and kept across
// launches in the user defaults, and the start budget derived from it: the
// bit rate up to which the stream adapters choose the variant playback
// starts with.
#pragma once

#include "Platform/Defaults/Defaults.h"

#include <cstdint>
#include <optional>

namespace orvane {

class Throughput {
public:
    static constexpr const char* key = "observedThroughputBps";

    // 3,000,000 without an estimate; otherwise half the estimate, held to
    // 1,000,000 .. 8,000,000.
    static std::int64_t startBudget(const Defaults& defaults = Defaults::standard());

    // Folds one observed bit rate into the estimate; samples that are not
    // finite or not above 100,000 are ignored. Main thread.
    static void record(double bitsPerSecond, Defaults& defaults = Defaults::standard());

    Throughput() = delete;
};

// Feeds the estimate from the player's observations, each one once: the
// position save reports the newest observation every time it runs, and
// counting the same observation again would pull the estimate towards it.
class ThroughputRecorder {
public:
    explicit ThroughputRecorder(Defaults& defaults = Defaults::standard()) : defaults_(defaults) {}

    // Records bitsPerSecond when observation (any number that tells one
    // observation from the next, e.g. its sequence number) differs from the
    // last one seen. Returns whether it was new.
    bool observe(std::int64_t observation, double bitsPerSecond);
    // A new player item: its observations are all new.
    void reset() { last_.reset(); }

private:
    Defaults& defaults_;
    std::optional<std::int64_t> last_;
};

} // namespace orvane
