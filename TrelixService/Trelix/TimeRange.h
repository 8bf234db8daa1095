// A start and a duration in seconds, each optional; the argument builder
// writes "-ss" with the start and "-t" with the duration.
#pragma once

#include <optional>

namespace trelix {

struct TimeRange {
    std::optional<double> start;
    std::optional<double> duration;

    // Only a start: reading begins there and runs to the end.
    static TimeRange from(double start) { return {start, std::nullopt}; }
    // Only a duration: the first seconds.
    static TimeRange first(double duration) { return {std::nullopt, duration}; }

    bool operator==(const TimeRange&) const = default;
};

} // namespace trelix
