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
    auto entries = readFlaggedEntries<Format>(listing, pattern, flags,
                                              "Invalid ffmpeg format output; unexpected format");
    if (!entries) {
        return std::nullopt;
    }
    return FFmpegFormats{std::move(*entries)};
}

HandlerJSON::Value FFmpegFormats::toJSON() const {
    return {{"formats", flaggedEntriesJSON(formats, words)}};
}

} // namespace cinderjob
