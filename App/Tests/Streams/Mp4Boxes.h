// Hand-built ISO BMFF boxes for the segment index tests: plain boxes of any
// type and size, and "sidx" boxes of both versions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testsupport {

inline std::string bigEndian(std::uint64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
    return out;
}

// A box of exactly size bytes (header included), its payload zero bytes.
inline std::string box(std::string_view type, std::uint32_t size) {
    std::string out = bigEndian(size, 4) + std::string(type);
    out.resize(size >= 8 ? size : 8, '\0');
    return out;
}

inline std::string boxWithPayload(std::string_view type, const std::string& payload) {
    return bigEndian(payload.size() + 8, 4) + std::string(type) + payload;
}

struct Reference {
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
    bool topBit = false; // the reference type bit: 1 names another index, not media
};

// earliest: the presentation time of the first reference, in timescale units.
inline std::string sidx(int version, std::uint32_t timescale, std::uint64_t firstOffset,
                        const std::vector<Reference>& references, std::uint64_t earliest = 0,
                        std::uint32_t referenceID = 1) {
    std::string payload;
    payload += static_cast<char>(version);
    payload += bigEndian(0, 3);           // flags
    payload += bigEndian(referenceID, 4); // reference ID
    payload += bigEndian(timescale, 4);   // timescale
    if (version == 0) {
        payload += bigEndian(earliest, 4);
        payload += bigEndian(firstOffset, 4);
    } else {
        payload += bigEndian(earliest, 8);
        payload += bigEndian(firstOffset, 8);
    }
    payload += bigEndian(0, 2); // reserved
    payload += bigEndian(references.size(), 2);
    for (const Reference& r : references) {
        payload += bigEndian((r.topBit ? 0x80000000u : 0u) | r.size, 4);
        payload += bigEndian(r.duration, 4);
        payload += bigEndian(0x90000000u, 4); // stream access point fields
    }
    return boxWithPayload("sidx", payload);
}

} // namespace orvane::testsupport
