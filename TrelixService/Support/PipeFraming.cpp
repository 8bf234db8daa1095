/*
 * Checks the payload's size, then writes it as four bytes, highest first, ahead of the payload.
 */
#include "Support/PipeFraming.h"

#include <cstdint>

namespace trelix::PipeFraming {

std::optional<std::string> frame(std::string_view payload) {
    if (payload.empty() || payload.size() > maximumPayloadSize) {
        return std::nullopt;
    }
    // The limit above fits 32 bits, so the cast loses nothing; 258 becomes 00 00 01 02.
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string result;
    result.reserve(payload.size() + 4);
    result.push_back(static_cast<char>((length >> 24) & 0xFF));
    result.push_back(static_cast<char>((length >> 16) & 0xFF));
    result.push_back(static_cast<char>((length >> 8) & 0xFF));
    result.push_back(static_cast<char>(length & 0xFF));
    result.append(payload);
    return result;
}

} // namespace trelix::PipeFraming
