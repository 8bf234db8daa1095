#include "Cinderjob/FFmpegDecoders.h"

#include "Cinderjob/CoderListing.h"

namespace cinderjob {

std::optional<FFmpegDecoders> FFmpegDecoders::from(std::string_view listing) {
    auto entries = CoderListing::parse<Decoder, Support>(
        listing, "Invalid ffmpeg decoder output; unexpected format");
    if (!entries) {
        return std::nullopt;
    }
    return FFmpegDecoders{std::move(*entries)};
}

HandlerJSON::Value FFmpegDecoders::toJSON() const {
    return {{"decoders", CoderListing::toJSON<Support>(decoders)}};
}

} // namespace cinderjob
