#include "Cinderjob/FFmpegFormats.h"

#include "Cinderjob/ListingMatch.h"

namespace cinderjob {
namespace {

using Support = FFmpegFormats::Support;

// One blank, a flag column of two characters (devices) or three, one blank,
// the name and the description. Columns are separated by blanks only: an
// entry without description (the device listing has one) stays one entry.
constexpr std::string_view pattern =
    R"(^\h(?<Support>[DEd\h]{2,3})\h(?<Format>\S+)(?:\h+(?<Description>.*))?$)";

constexpr FlagLetter<Support> flags[] = {
    {0, 'D', Support::demuxing},
    {1, 'E', Support::muxing},
    {2, 'd', Support::device},
};

constexpr std::pair<Support, std::string_view> words[] = {
    {Support::muxing, "muxing"},
    {Support::demuxing, "demuxing"},
    {Support::device, "device"},
};

} // namespace

std::optional<FFmpegFormats> FFmpegFormats::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg format output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    FFmpegFormats result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        result.formats.push_back({(*matches)(i, "Format"), (*matches)(i, "Description"),
                                  readFlags<Support>((*matches)(i, "Support"), flags)});
    }
    return result;
}

HandlerJSON::Value FFmpegFormats::toJSON() const {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& format : formats) {
        list.push_back({{"format", format.format},
                        {"description", format.description},
                        {"support", supportWords(format.support, words)}});
    }
    return {{"formats", list}};
}

} // namespace cinderjob
