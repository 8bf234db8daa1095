/*
 * Both readers convert first and then require the conversion to have stopped at the end of the
 * text, so "12" is read and "12kB" refused.
 */
#include "Cinderjob/NumberText.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace cinderjob::NumberText {

std::optional<std::int64_t> integer(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes "-" but not "+", hence the manual strip; without this test "+-5" would
        // read as -5.
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> floatingPoint(std::string_view text) {
    // strtod skips leading blanks and would turn empty text into 0, so both are refused
    // beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) {
        return std::nullopt;
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(text);
    char* stop = nullptr;
    const double value = strtod_l(copy.c_str(), &stop, cLocale);
    if (stop != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace cinderjob::NumberText
