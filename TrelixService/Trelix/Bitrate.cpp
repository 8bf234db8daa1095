/*
 * Turns kilobit and megabit figures into whole bits per second, saturating at the 64-bit limits
 * instead of overflowing, and writes them as decimal text.
 */
#include "Trelix/Bitrate.h"

#include "Trelix/DecimalText.h"

#include <cmath>
#include <limits>

namespace trelix {

Bitrate Bitrate::kbps(std::int64_t n) {
    constexpr auto limit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (n > limit)
        return Bitrate(std::numeric_limits<std::int64_t>::max());
    if (n < -limit)
        return Bitrate(std::numeric_limits<std::int64_t>::min());
    return Bitrate(n * 1000);
}

Bitrate Bitrate::mbps(double x) {
    double bits = std::trunc(x * 1'000'000.0);
    // A NaN makes both range comparisons below false, so without this test it would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(bits))
        return Bitrate(0);
    if (bits >= 9223372036854775807.0)
        return Bitrate(std::numeric_limits<std::int64_t>::max());
    if (bits <= -9223372036854775808.0)
        return Bitrate(std::numeric_limits<std::int64_t>::min());
    return Bitrate(static_cast<std::int64_t>(bits));
}

std::string Bitrate::argument() const {
    return decimal_text::integer(bitsPerSecond);
}

} // namespace trelix
