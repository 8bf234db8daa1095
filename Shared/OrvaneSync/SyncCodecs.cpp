/*
 * Reads identifiers and file names in two steps: the core's string codec first, then a narrower
 * check whose failure throws a DecodeError with the field's path and the refused text.
 */
#include "SyncCodecs.h"

namespace orvane::sync {

// The explicit length 3 keeps the NUL in the searched set.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Uuid UuidCodec::decode(const json::Parsed& value, const std::string& path) {
    const std::string text = json::Codec<std::string>::decode(value, path);
    if (const auto uuid = Uuid::parse(text))
        return *uuid;
    throw json::DecodeError(path, "not a UUID: \"" + text + "\"");
}

std::string PlainNameCodec::decode(const json::Parsed& value, const std::string& path) {
    std::string name = json::Codec<std::string>::decode(value, path);
    if (!isPlainName(name))
        throw json::DecodeError(path, "not a plain name: \"" + name + "\"");
    return name;
}

} // namespace orvane::sync
