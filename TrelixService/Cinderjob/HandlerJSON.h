// The common encoding of every output handler: compact JSON, "/" left
// unescaped, and an empty result (which the relay drops) when the value
// cannot be encoded faithfully.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cinderjob::HandlerJSON {

using Value = nlohmann::ordered_json;

// Compact text of value; empty when it holds a non-finite number (JSON has no
// spelling for one, and null would pass a wrong value on) or invalid UTF-8.
std::string encode(const Value& value);

} // namespace cinderjob::HandlerJSON
