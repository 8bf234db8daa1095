/*
 * Converts sync times to and from fixed-width UTC text and supplies the current time. Writing uses
 * milliseconds throughout, while parsing also accepts text without a fraction. SyncTimeCodec puts
 * the parser behind JSON decoding.
 */
#include "SyncTime.h"

#include <charconv>
#include <stdexcept>

namespace orvane::sync {

namespace {

using namespace std::chrono;

// Pads on the left to width: 7 with width 3 gives "007". A longer value is not cut, and the value
// must not be negative, or the zeros would land before its sign.
void appendDigits(std::string& out, long long value, int width) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    for (auto count = end - digits; count < width; ++count)
        out.push_back('0');
    out.append(digits, end);
}

// Exactly width ASCII digits at text[at…].
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t width) {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

SyncTime syncNow() {
    // Drops anything finer than a millisecond, so the time survives being written and read back.
    return time_point_cast<milliseconds>(system_clock::now());
}

std::string formatSyncTime(SyncTime time) {
    // floor rounds towards the past, also before 1970: one millisecond before the epoch gives
    // 1969-12-31 and 23:59:59.999, never a negative time of day.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    if (date.year() < year{1} || date.year() > year{9999})
        throw std::out_of_range("a date outside the years 0001 to 9999 cannot be written");
    const hh_mm_ss clock{time - day};
    std::string out;
    out.reserve(24);
    appendDigits(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    appendDigits(out, clock.hours().count(), 2);
    out.push_back(':');
    appendDigits(out, clock.minutes().count(), 2);
    out.push_back(':');
    appendDigits(out, clock.seconds().count(), 2);
    out.push_back('.');
    appendDigits(out, clock.subseconds().count(), 3);
    out.push_back('Z');
    return out;
}

std::optional<SyncTime> parseSyncTime(std::string_view text) {
    // "YYYY-MM-DDThh:mm:ssZ" or "YYYY-MM-DDThh:mm:ss.sssZ".
    const bool withFraction = text.size() == 24;
    if (text.size() != 20 && !withFraction)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text.back() != 'Z' || (withFraction && text[19] != '.'))
        return std::nullopt;
    const auto y = digitsAt(text, 0, 4);
    const auto mo = digitsAt(text, 5, 2);
    const auto d = digitsAt(text, 8, 2);
    const auto h = digitsAt(text, 11, 2);
    const auto mi = digitsAt(text, 14, 2);
    const auto s = digitsAt(text, 17, 2);
    // Without a fraction the milliseconds count as 0.
    const auto ms = withFraction ? digitsAt(text, 20, 3) : std::optional<int>(0);
    if (!y || !mo || !d || !h || !mi || !s || !ms)
        return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                              day{static_cast<unsigned>(*d)}};
    // ok() refuses days the calendar lacks, such as 2023-02-29. Year 0000 is refused as in
    // formatSyncTime, and so are hour 24 and second 60.
    if (*y < 1 || !date.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    // "1970-01-02T00:00:01.500Z" gives one day plus 1.5 seconds, 86401500 ms after the epoch.
    return SyncTime{sys_days{date}} + hours{*h} + minutes{*mi} + seconds{*s} + milliseconds{*ms};
}

// Text that parseSyncTime refuses becomes a DecodeError naming its path, which makes SyncIO's
// readers skip the whole record.
SyncTime SyncTimeCodec::decode(const json::Parsed& value, const std::string& path) {
    const std::string text = json::Codec<std::string>::decode(value, path);
    if (const auto time = parseSyncTime(text))
        return *time;
    throw json::DecodeError(path, "Not a date: " + text);
}

} // namespace orvane::sync
