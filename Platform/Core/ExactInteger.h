// Exact conversion of numbers to integer types: a value converts only when
// the integer holds it unchanged, so no cast is ever out of range. Qt-free and
// header-only, for every reader of JSON integers (the application's strict
// JSON layer and the transcoding stack's wire records alike).
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace orvane {

template <class Int>
concept ExactIntegerType = std::integral<Int> && !std::same_as<Int, bool>;

// A double that is finite, has no fraction and lies in the range of Int.
// Compared against powers of two, which a double holds exactly: the largest
// value of a 64-bit type is not a double, and a comparison with it rounded to
// a double would let 2^63 through.
template <ExactIntegerType Int> std::optional<Int> exactInteger(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value)
        return std::nullopt;
    constexpr int valueBits = std::numeric_limits<Int>::digits;
    const double limit = std::ldexp(1.0, valueBits); // max + 1
    const double lowest = std::is_signed_v<Int> ? -limit : 0.0;
    if (value < lowest || value >= limit)
        return std::nullopt;
    return static_cast<Int>(value);
}

// A JSON number (any nlohmann::basic_json) of any of its three kinds, signed,
// unsigned or floating point, that Int holds exactly. Not a number, a
// fractional or non-finite number and one out of range give none.
template <ExactIntegerType Int, class Json>
requires requires(const Json& json) {
    json.is_number_unsigned();
    json.is_number_integer();
    json.is_number_float();
}
std::optional<Int> exactInteger(const Json& number) {
    // Unsigned first: nlohmann counts an unsigned number as an integer too.
    if (number.is_number_unsigned()) {
        const auto u = number.template get<std::uint64_t>();
        if (!std::in_range<Int>(u))
            return std::nullopt;
        return static_cast<Int>(u);
    }
    if (number.is_number_integer()) {
        const auto i = number.template get<std::int64_t>();
        if (!std::in_range<Int>(i))
            return std::nullopt;
        return static_cast<Int>(i);
    }
    if (number.is_number_float())
        return exactInteger<Int>(number.template get<double>());
    return std::nullopt;
}

} // namespace orvane
