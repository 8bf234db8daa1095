/*
 * Decodes a stream format and its list of fragments from JSON objects. Each function builds its
 * struct in a single return expression, so a failed required key leaves no half-filled value
 * behind.
 */
#include "Models/YTFormat.h"

namespace orvane {

YTFragment YTFragment::fromJson(const json::ObjectReader& reader) {
    return YTFragment{
        .url = reader.required<QString>("url"),
        .duration = reader.optional<double>("duration"),
    };
}

// Only format_id is required: a format with neither url nor manifest_url still decodes, so callers
// must test both. A missing fragments list stays distinct from an empty one. The initialisers must
// follow the fields' order of declaration, or the code won't compile.
YTFormat YTFormat::fromJson(const json::ObjectReader& reader) {
    return YTFormat{
        .format_id = reader.required<QString>("format_id"),
        .url = reader.optional<QString>("url"),
        .manifest_url = reader.optional<QString>("manifest_url"),
        .vcodec = reader.optional<QString>("vcodec"),
        .acodec = reader.optional<QString>("acodec"),
        .height = reader.optional<std::int64_t>("height"),
        .width = reader.optional<std::int64_t>("width"),
        .fps = reader.optional<double>("fps"),
        .tbr = reader.optional<double>("tbr"),
        .ext = reader.optional<QString>("ext"),
        .container = reader.optional<QString>("container"),
        .language = reader.optional<QString>("language"),
        .format_note = reader.optional<QString>("format_note"),
        .available_at = reader.optional<Date, json::UnixDateCodec>("available_at"),
        .rows = reader.optional<std::int64_t>("rows"),
        .columns = reader.optional<std::int64_t>("columns"),
        .fragments = reader.optional<std::vector<YTFragment>>("fragments"),
        .protocol = reader.optional<QString>("protocol"),
        .http_headers = reader.optional<std::map<QString, QString>>("http_headers"),
    };
}

} // namespace orvane
