// Strict readers for the numbers in FFmpeg's text: the whole text must be the
// number, with no blanks or units around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cinderjob::NumberText {

// An optional sign and ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> integer(std::string_view text);

// What strtod reads in the C locale (decimal and hexadecimal forms,
// exponents, "inf", "nan"), provided it consumes the whole text and the text
// does not start with white space.
std::optional<double> floatingPoint(std::string_view text);

} // namespace cinderjob::NumberText
