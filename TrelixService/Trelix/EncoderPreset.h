// The encoder speed presets, fastest to slowest, written after "-preset:".
#pragma once

#include <optional>
#include <string_view>

namespace trelix {

enum class EncoderPreset {
    ultrafast,
    superfast,
    veryfast,
    faster,
    fast,
    medium,
    slow,
    slower,
    veryslow
};

// The case's own name ("medium").
std::string_view rawValue(EncoderPreset preset);
// Exactly the nine lower-case words; nothing for any other text ("Medium").
std::optional<EncoderPreset> encoderPreset(std::string_view word);

} // namespace trelix
