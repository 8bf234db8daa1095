/*
 * Builds loudnorm's option text from the targets, adding measured values when they are given.
 */
#include "Trelix/LoudnessNormalization.h"

#include "Trelix/DecimalText.h"

namespace trelix {

std::string
LoudnessNormalization::filterArgument(const std::optional<LoudnessMeasurement>& measured) const {
    using decimal_text::shortest;
    std::string text = "loudnorm=I=" + shortest(integratedTarget) + ":TP=" + shortest(truePeak) +
                       ":LRA=" + shortest(loudnessRange);
    // The argument alone decides this, not isTwoPass. An integrated value of -23.5 adds
    // ":measured_I=-23.5", and linear=true asks for one constant gain, which loudnorm can apply
    // only with measured values.
    if (measured) {
        text += ":measured_I=" + shortest(measured->integrated);
        text += ":measured_TP=" + shortest(measured->truePeak);
        text += ":measured_LRA=" + shortest(measured->loudnessRange);
        text += ":measured_thresh=" + shortest(measured->threshold);
        text += ":offset=" + shortest(measured->offset);
        text += ":linear=true";
    }
    return text;
}

} // namespace trelix
