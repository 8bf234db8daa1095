// Output handler for the encoder listing ("-encoders"): each encoder's name,
// description, media kind and capabilities.
#pragma once

#include "Cinderjob/CoderEntry.h"
#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegEncoders {
    using Support = CoderEntry::Support;
    using Encoder = CoderEntry;

    std::vector<Encoder> encoders;

    static std::optional<FFmpegEncoders> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
