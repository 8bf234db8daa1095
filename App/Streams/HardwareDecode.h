// Whether this machine decodes a codec in hardware, asked with the codec's
// four-character type ("av01", "vp09"). There is no such query of the
// decoders here, so the default answers no; tests and a later probe inject
// their own.
#pragma once

#include <functional>
#include <string_view>

namespace orvane {

using HardwareDecodeQuery = std::function<bool(std::string_view codecType)>;

inline bool noHardwareDecode(std::string_view) {
    return false;
}

} // namespace orvane
