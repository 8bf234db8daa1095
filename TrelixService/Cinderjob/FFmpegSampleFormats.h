// Output handler for the sample-format listing ("-sample_fmts"): each
// format's name and bits per sample.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegSampleFormats {
    struct SampleFormat {
        std::string name;
        std::int64_t depth = 0;
    };

    std::vector<SampleFormat> sampleFormats;

    static std::optional<FFmpegSampleFormats> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
