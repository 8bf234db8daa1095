// Lets GoogleTest print records that have a JSON form as that JSON.
#pragma once

#include "Platform/Json/Json.h"

#include <ostream>

namespace orvane {

template <json::Record T> void PrintTo(const T& record, std::ostream* os) {
    *os << json::serialize(json::encode(record));
}

} // namespace orvane
