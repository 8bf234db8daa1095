#include "Trelix/DecimalText.h"

#include <algorithm>
#include <charconv>

namespace trelix::decimal_text {
namespace {

// All of text as one number: one leading "+" is allowed, but no sign after it.
template <class Number> std::optional<Number> readWhole(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    Number value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string integer(std::int64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec; // 24 characters always suffice
    return std::string(buffer, end);
}

std::string shortest(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec; // the shortest form of a double needs at most 24 characters
    std::string text(buffer, end);
    bool wholeNumber = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-';
    });
    if (wholeNumber)
        text += ".0";
    return text;
}

std::string fixed(double value, int decimals) {
    char buffer[400]; // room for the largest double written out in full
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return shortest(value);
    return std::string(buffer, end);
}

std::optional<std::int64_t> readInteger(std::string_view text) {
    return readWhole<std::int64_t>(text);
}

std::optional<double> readDouble(std::string_view text) {
    return readWhole<double>(text);
}

} // namespace trelix::decimal_text
