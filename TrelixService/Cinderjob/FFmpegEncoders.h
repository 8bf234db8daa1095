// Output handler for the encoder listing ("-encoders"): each encoder's name,
// description, media kind and capabilities.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegEncoders {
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

    struct Encoder {
        std::string format;
        std::string description;
        std::vector<Support> support;
    };

    std::vector<Encoder> encoders;

    static std::optional<FFmpegEncoders> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
