/*
 * Reads the decoder listing with the pattern and flag letters of CoderListing and names the flags
 * in JSON with its words. The encoder handler uses the same tables, so changing them affects both.
 */
#include "Cinderjob/FFmpegDecoders.h"

#include "Cinderjob/CoderListing.h"

namespace cinderjob {

std::optional<FFmpegDecoders> FFmpegDecoders::from(std::string_view listing) {
    auto entries = readFlaggedEntries<Decoder>(listing, CoderListing::pattern, CoderListing::flags,
                                               "Invalid ffmpeg decoder output; unexpected format");
    if (!entries) {
        return std::nullopt;
    }
    return FFmpegDecoders{std::move(*entries)};
}

HandlerJSON::Value FFmpegDecoders::toJSON() const {
    return {{"decoders", flaggedEntriesJSON(decoders, CoderListing::words)}};
}

} // namespace cinderjob
