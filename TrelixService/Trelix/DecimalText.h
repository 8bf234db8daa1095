// Locale-independent number text for argument lists and the readers of the
// service's replies: decimal integers, the shortest decimal form of a double
// (".0" after whole values), and strict whole-text readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelix::decimal_text {

std::string integer(std::int64_t value);

// The shortest text that reads back as the same double: 30 gives "30.0",
// 12.5 gives "12.5". Very large or small magnitudes take an exponent.
std::string shortest(double value);

// value with a fixed number of decimals, as printf's "%.Nf" in the C locale
// ("30.0" for 30 with one decimal), whatever the process locale is.
std::string fixed(double value, int decimals);

// An optional "+" or "-" and at least one ASCII digit, the whole text, within
// the signed 64-bit range.
std::optional<std::int64_t> readInteger(std::string_view text);

// A decimal floating-point number (exponent, "inf" and "nan" included), with
// an optional leading "+", spanning the whole text.
std::optional<double> readDouble(std::string_view text);

} // namespace trelix::decimal_text
