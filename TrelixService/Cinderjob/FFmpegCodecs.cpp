#include "Cinderjob/FFmpegCodecs.h"

#include "Cinderjob/ListingMatch.h"

namespace cinderjob {
namespace {

using Support = FFmpegCodecs::Support;

// One blank, six flags, the name (never starting with "=", which the legend
// lines have there), then the description. Columns are separated by blanks
// only, so an entry without description never takes the next line as one.
constexpr std::string_view pattern =
    R"(^\h(?<Support>[DEVASILS\.]{6})\h+(?<Format>[^=\s]\S+)(?:\h+(?<Description>.*))?$)";

constexpr FlagLetter<Support> flags[] = {
    {0, 'D', Support::decoding},         {1, 'E', Support::encoding},
    {2, 'V', Support::videoCodec},       {2, 'A', Support::audioCodec},
    {2, 'S', Support::subtitleCodec},    {3, 'I', Support::intraFrameOnlyCodec},
    {4, 'L', Support::lossyCompression}, {5, 'S', Support::losslessCompression},
};

constexpr std::pair<Support, std::string_view> words[] = {
    {Support::decoding, "decoding"},
    {Support::encoding, "encoding"},
    {Support::videoCodec, "videoCodec"},
    {Support::audioCodec, "audioCodec"},
    {Support::subtitleCodec, "subtitleCodec"},
    {Support::intraFrameOnlyCodec, "intraFrameOnlyCodec"},
    {Support::lossyCompression, "lossyCompression"},
    {Support::losslessCompression, "losslessCompression"},
};

} // namespace

std::optional<FFmpegCodecs> FFmpegCodecs::from(std::string_view listing) {
    auto entries = readFlaggedEntries<Codec>(listing, pattern, flags,
                                             "Invalid ffmpeg codec output; unexpected format");
    if (!entries) {
        return std::nullopt;
    }
    return FFmpegCodecs{std::move(*entries)};
}

HandlerJSON::Value FFmpegCodecs::toJSON() const {
    return {{"codecs", flaggedEntriesJSON(codecs, words)}};
}

} // namespace cinderjob
