// A bit rate in whole bits per second, written to ffmpeg as a plain decimal
// integer (2500000, never 2500k).
#pragma once

#include <cstdint>
#include <string>

namespace trelix {

struct Bitrate {
    std::int64_t bitsPerSecond = 0;

    constexpr Bitrate() = default;
    constexpr explicit Bitrate(std::int64_t bitsPerSecond) : bitsPerSecond(bitsPerSecond) {}

    // n × 1000 bits per second; clamped to the 64-bit range.
    static Bitrate kbps(std::int64_t n);
    // x × 1,000,000 bits per second, truncated toward zero (2.5 gives
    // 2,500,000); clamped to the 64-bit range, 0 for a NaN.
    static Bitrate mbps(double x);

    std::string argument() const;

    bool operator==(const Bitrate&) const = default;
};

} // namespace trelix
