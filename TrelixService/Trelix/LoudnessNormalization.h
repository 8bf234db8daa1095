// The targets of FFmpeg's loudnorm filter (EBU R128 loudness normalisation)
// and the filter text they make.
#pragma once

#include "Trelix/LoudnessMeasurement.h"

#include <optional>
#include <string>

namespace trelix {

struct LoudnessNormalization {
    double integratedTarget = 0; // LUFS, the filter's I
    double truePeak = 0;         // dBTP, the filter's TP
    double loudnessRange = 0;    // LU, the filter's LRA
    // Measure in a run of its own first, then normalise with the measured
    // values.
    bool isTwoPass = false;

    static LoudnessNormalization streaming() { return {-16, -1.5, 11, true}; }
    static LoudnessNormalization broadcastEBU() { return {-23, -1, 11, true}; }
    static LoudnessNormalization broadcastATSC() { return {-24, -2, 11, true}; }

    // "loudnorm=I=-16.0:TP=-1.5:LRA=11.0", followed by the measured values
    // and "linear=true" when a measurement is given.
    std::string filterArgument(const std::optional<LoudnessMeasurement>& measured) const;

    bool operator==(const LoudnessNormalization&) const = default;
};

} // namespace trelix
