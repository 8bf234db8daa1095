/*
 * Turns a number of seconds or bytes into a short display text. Digits come from std::to_chars,
 * which ignores the locale, and appendNumber adds the leading zeros.
 */
#include "Clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane::sync::Clock {

namespace {

void appendNumber(std::string& out, long long value, int width = 1) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    // Pads but never cuts: 7 at width 2 gives "07", 123 stays "123".
    for (auto count = end - digits; count < width; ++count)
        out.push_back('0');
    out.append(digits, end);
}

} // namespace

std::string string(double seconds) {
    // Rounding comes before the split, so 59.6 becomes 60 and shows "1:00", not "0:60".
    const double rounded = std::round(seconds);
    // Beyond what 64 bits count the text has no meaning; keep it in range.
    const long long total = !(rounded > 0)      ? 0
                            : rounded >= 9.0e18 ? 9'000'000'000'000'000'000LL
                                                : static_cast<long long>(rounded);
    // For 3725 this gives 1, 2 and 5, shown as "1:02:05".
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long secs = total % 60;
    std::string out;
    if (hours > 0) {
        appendNumber(out, hours);
        out.push_back(':');
        appendNumber(out, minutes, 2);
    } else {
        appendNumber(out, total / 60);
    }
    out.push_back(':');
    appendNumber(out, secs, 2);
    return out;
}

std::string bytes(std::int64_t bytes) {
    if (bytes >= 1'000'000'000) {
        char digits[32];
        const auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, static_cast<double>(bytes) / 1e9,
                          std::chars_format::fixed, 1);
        (void)error;
        return std::string(digits, end) + " GB";
    }
    std::string out;
    // The division drops the remainder: 999,999,999 bytes show as "999 MB", while 400,000 give 0
    // and are raised to 1.
    appendNumber(out, std::max<std::int64_t>(1, bytes / 1'000'000));
    return out + " MB";
}

} // namespace orvane::sync::Clock
