// Strict reading of JSON numbers for the wire records: an integer field takes
// a number without fraction, a number field any number; Booleans are neither.
#pragma once

#include "Platform/Core/ExactInteger.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace trelix::json_values {

// Any kind of JSON number that a 64-bit integer holds exactly.
inline std::optional<std::int64_t> integer(const nlohmann::json& value) {
    return orvane::exactInteger<std::int64_t>(value);
}

inline std::optional<double> number(const nlohmann::json& value) {
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// The member key of object, or null when it is missing.
inline const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace trelix::json_values
