// Output handler for the decoder listing ("-decoders"): each decoder's name,
// description, media kind and capabilities.
#pragma once

#include "Cinderjob/CoderEntry.h"
#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegDecoders {
    using Support = CoderEntry::Support;
    using Decoder = CoderEntry;

    std::vector<Decoder> decoders;

    static std::optional<FFmpegDecoders> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
