/*
 * Converts encoder presets to their FFmpeg words and back through one table.
 */
#include "Trelix/EncoderPreset.h"

#include <array>

namespace trelix {
namespace {

// Indexed by the enum's numeric value, so the words must keep the order of the EncoderPreset
// cases.
constexpr std::array<std::string_view, 9> presetWords = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};

} // namespace

std::string_view rawValue(EncoderPreset preset) {
    return presetWords[static_cast<std::size_t>(preset)];
}

std::optional<EncoderPreset> encoderPreset(std::string_view word) {
    for (std::size_t i = 0; i < presetWords.size(); ++i)
        if (presetWords[i] == word)
            return static_cast<EncoderPreset>(i);
    return std::nullopt;
}

} // namespace trelix
