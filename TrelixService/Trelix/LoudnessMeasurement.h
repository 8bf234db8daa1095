// The five values a loudness-measuring run of FFmpeg's loudnorm filter
// prints; the final run hands them back to the filter.
#pragma once

#include "Trelix/LogMessage.h"

#include <optional>
#include <vector>

namespace trelix {

struct LoudnessMeasurement {
    double integrated = 0;    // "input_i"
    double truePeak = 0;      // "input_tp"
    double loudnessRange = 0; // "input_lra"
    double threshold = 0;     // "input_thresh"
    double offset = 0;        // "target_offset"

    // The last JSON block in the joined log messages: all five keys required,
    // as numbers or as texts ("-inf" reads as -99, "inf" as 99).
    static std::optional<LoudnessMeasurement> parsing(const std::vector<LogMessage>& log);

    bool operator==(const LoudnessMeasurement&) const = default;
};

} // namespace trelix
