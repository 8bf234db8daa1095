// Output handler for the codec listing ("-codecs"): each codec's name,
// description and the properties its flag column shows.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegCodecs {
    enum class Support {
        decoding,
        encoding,
        videoCodec,
        audioCodec,
        subtitleCodec,
        intraFrameOnlyCodec,
        lossyCompression,
        losslessCompression,
    };

    struct Codec {
        std::string format;
        std::string description;
        std::vector<Support> support;
    };

    std::vector<Codec> codecs;

    static std::optional<FFmpegCodecs> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
