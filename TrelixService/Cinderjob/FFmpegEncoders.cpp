/*
 * Does for the encoder listing what the decoder handler does for its own, through the same
 * CoderListing tables; only the entry list, the error text and the JSON key "encoders" differ.
 */
#include "Cinderjob/FFmpegEncoders.h"

#include "Cinderjob/CoderListing.h"

namespace cinderjob {

std::optional<FFmpegEncoders> FFmpegEncoders::from(std::string_view listing) {
    auto entries = readFlaggedEntries<Encoder>(listing, CoderListing::pattern, CoderListing::flags,
                                               "Invalid ffmpeg encoder output; unexpected format");
    if (!entries) {
        return std::nullopt;
    }
    return FFmpegEncoders{std::move(*entries)};
}

HandlerJSON::Value FFmpegEncoders::toJSON() const {
    return {{"encoders", flaggedEntriesJSON(encoders, CoderListing::words)}};
}

} // namespace cinderjob
