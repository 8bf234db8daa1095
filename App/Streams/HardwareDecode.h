// Whether this machine decodes a codec in hardware, asked with the codec's
// four-character type ("av01", "vp09"). The application asks the platform
// (VA-API, probed once off the window's thread); tests inject their own.
#pragma once

#include "Platform/HardwareDecode/VideoDecodeProbe.h"

#include <functional>
#include <string_view>

namespace orvane {

using HardwareDecodeQuery = std::function<bool(std::string_view codecType)>;

inline bool noHardwareDecode(std::string_view) {
    return false;
}

// The platform's answer; no until its probe has finished, never a wait.
inline bool platformHardwareDecode(std::string_view codecType) {
    return PlatformHardwareDecode::decodes(codecType);
}

} // namespace orvane
