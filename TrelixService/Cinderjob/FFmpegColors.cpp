/*
 * Reads ffmpeg's colour listing into name and value pairs and writes them as a JSON array of
 * objects. A line "AliceBlue #f0f8ff" becomes name "AliceBlue" and rgb "#f0f8ff"; the value stays
 * text, with its "#". When matchListing gives nothing, so does from.
 */
#include "Cinderjob/FFmpegColors.h"

#include "Cinderjob/ListingMatch.h"

namespace cinderjob {
namespace {

// Exactly two words on a line; the heading is "name" and "#RRGGBB".
constexpr std::string_view pattern = R"(^(?:(?<Name>(?!name)\S+)\h+(?<RGB>(?!#RRGGBB)\S+))$)";

} // namespace

std::optional<FFmpegColors> FFmpegColors::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg color output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    FFmpegColors result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        result.colors.push_back({(*matches)(i, "Name"), (*matches)(i, "RGB")});
    }
    return result;
}

HandlerJSON::Value FFmpegColors::toJSON() const {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& color : colors) {
        list.push_back({{"name", color.name}, {"rgb", color.rgb}});
    }
    return {{"colors", list}};
}

} // namespace cinderjob
