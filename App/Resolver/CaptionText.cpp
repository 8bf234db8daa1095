/*
 * Narrows a piece of caption text, or turns the whole of it into a finite number. The two readers
 * do not call each other, so a caller trims before it asks for a number.
 */
#include "Resolver/CaptionText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace orvane::Resolver::CaptionText {

QStringView trimmedSpacesAndTabs(QStringView text) {
    auto isSpaceOrTab = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrTab(text[first]))
        ++first;
    while (last > first && isSpaceOrTab(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

std::optional<double> decimalNumber(QStringView text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        // The cast below keeps only the low bits, so any other character, such as a full-width
        // digit, has to be refused before it.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    const char* first = ascii.data();
    const char* const last = first + ascii.size();
    // from_chars takes a minus sign but not a plus sign.
    if (first != last && *first == '+') {
        ++first;
        // With the plus skipped, from_chars would accept the minus of "+-5" and give -5.
        if (first != last && *first == '-')
            return std::nullopt;
    }
    if (first == last)
        return std::nullopt;
    double value = 0;
    // Reading stops at the first character that does not fit: "12px" gives 12 with end at the "p",
    // which the comparison with last refuses.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Infinity and not-a-number are no times or durations.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace orvane::Resolver::CaptionText
