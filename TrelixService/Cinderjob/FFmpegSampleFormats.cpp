/*
 * Turns the sample-format table into name and depth pairs, keeping the order of the matched rows,
 * and writes them out as a JSON array.
 */
#include "Cinderjob/FFmpegSampleFormats.h"

#include "Cinderjob/ListingMatch.h"
#include "Cinderjob/NumberText.h"

namespace cinderjob {
namespace {

// The lookahead keeps the "name depth" heading row from being read as a format. In "s16   16" the
// blanks split the row into the name "s16" and the depth "16".
constexpr std::string_view pattern = R"(^(?<Name>(?!name)\S+)\h*(?<Depth>(?!depth)\d+)\h*$)";

} // namespace

std::optional<FFmpegSampleFormats> FFmpegSampleFormats::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg sample format output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    FFmpegSampleFormats result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        // A depth beyond 64 bits is no sample format FFmpeg could have: skip it.
        const auto depth = NumberText::integer((*matches)(i, "Depth"));
        if (depth) {
            result.sampleFormats.push_back({(*matches)(i, "Name"), *depth});
        }
    }
    return result;
}

HandlerJSON::Value FFmpegSampleFormats::toJSON() const {
    // Created as an array up front, so an empty result still has the list form.
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& format : sampleFormats) {
        list.push_back({{"name", format.name}, {"depth", format.depth}});
    }
    return {{"sampleFormats", list}};
}

} // namespace cinderjob
