/*
 * Reads ffmpeg's pixel format listing line by line into entries and writes them as a JSON array.
 * The flag column goes through readFlags and later supportWords, the two counts become numbers,
 * and the bit depths stay text.
 */
#include "Cinderjob/FFmpegPixelFormats.h"

#include "Cinderjob/ListingMatch.h"
#include "Cinderjob/NumberText.h"

namespace cinderjob {
namespace {

using Support = FFmpegPixelFormats::Support;

// Unlike the coder pattern, this one allows no leading blank. All five columns are required, and
// the digits asked for in the last three keep out the heading and the legend lines. "IO... yuv420p
// 3 12 8-8-8" gives input and output support, 3 components, 12 bits per pixel and bit depths
// "8-8-8".
constexpr std::string_view pattern =
    R"(^(?<Support>[IOHPB\.]{5})\h+(?<Filter>\S+)\h+(?<Components>\d+)\h+(?<BitsPerPixel>\d+)\h+(?<BitDepths>\d+(?:-\d+)*)$)";

constexpr FlagLetter<Support> flags[] = {
    {0, 'I', Support::input},
    {1, 'O', Support::output},
    {2, 'H', Support::hardwareAccelerated},
    {3, 'P', Support::paletted},
    {4, 'B', Support::bitstream},
};

constexpr std::pair<Support, std::string_view> words[] = {
    {Support::input, "input"},
    {Support::output, "output"},
    {Support::hardwareAccelerated, "hardwareAccelerated"},
    {Support::paletted, "paletted"},
    {Support::bitstream, "bitstream"},
};

} // namespace

std::optional<FFmpegPixelFormats> FFmpegPixelFormats::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg pixel format output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    FFmpegPixelFormats result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        PixelFormat format;
        format.filter = (*matches)(i, "Filter");
        // The pattern lets only digits through, so 0 is stored only when NumberText::integer gives
        // no number for them.
        format.components = NumberText::integer((*matches)(i, "Components")).value_or(0);
        format.bitsPerPixel = NumberText::integer((*matches)(i, "BitsPerPixel")).value_or(0);
        format.bitDepths = matches->value(i, "BitDepths").value_or(std::string());
        format.support = readFlags<Support>((*matches)(i, "Support"), flags);
        result.pixelFormats.push_back(std::move(format));
    }
    return result;
}

HandlerJSON::Value FFmpegPixelFormats::toJSON() const {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& format : pixelFormats) {
        list.push_back({{"filter", format.filter},
                        {"components", format.components},
                        {"bitsPerPixel", format.bitsPerPixel},
                        {"bitDepths", format.bitDepths},
                        {"support", supportWords(format.support, words)}});
    }
    return {{"pixelFormats", list}};
}

} // namespace cinderjob
