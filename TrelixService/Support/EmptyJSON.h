// Whether a payload is an empty JSON object or array: "{}" or "[]" once every
// JSON blank (space, tab, line feed, carriage return) is removed.
#pragma once

#include <string_view>

namespace trelix {

bool isEmptyJSON(std::string_view payload);

} // namespace trelix
