// Output handler for the decoder listing ("-decoders"): each decoder's name,
// description, media kind and capabilities.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegDecoders {
    enum class Support {
        video,
        audio,
        subtitle,
        frameLevelMultithreading,
        sliceLevelMultithreading,
        experimentalCodec,
        drawHorizontalBandSupported,
        directRenderingMethod1Supported,
    };

    struct Decoder {
        std::string format;
        std::string description;
        std::vector<Support> support;
    };

    std::vector<Decoder> decoders;

    static std::optional<FFmpegDecoders> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
