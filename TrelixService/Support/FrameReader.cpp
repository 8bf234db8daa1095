/*
 * Walks the buffered bytes with an offset, copies out each complete payload and trims the consumed
 * front at the end.
 */
#include "Support/FrameReader.h"

namespace trelix {

FrameReader::Desynchronised::Desynchronised(std::uint32_t length)
    : std::runtime_error("frame stream desynchronised (length " + std::to_string(length) + ")"),
      length(length) {}

std::vector<std::string> FrameReader::drain() {
    std::vector<std::string> payloads;
    std::size_t offset = 0;
    while (buffer.size() - offset >= 4) {
        const auto* header = reinterpret_cast<const unsigned char*>(buffer.data() + offset);
        // Reading through unsigned char keeps bytes above 0x7F from turning negative; 00 00 01 02
        // gives 258.
        std::uint32_t length = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                               (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
        if (length == 0 || length > maximumLength) {
            buffer.erase(0, offset);
            throw Desynchronised(length);
        }
        // The loop condition guarantees the four header bytes, so this subtraction cannot wrap
        // below zero.
        if (buffer.size() - offset - 4 < length)
            break;
        payloads.emplace_back(buffer, offset + 4, length);
        offset += 4 + length;
    }
    // Consumed bytes leave the front once per drain, not once per frame.
    buffer.erase(0, offset);
    return payloads;
}

} // namespace trelix
