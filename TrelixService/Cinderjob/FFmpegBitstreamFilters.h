// Output handler for the bitstream-filter listing ("-bsfs"): the filter names.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegBitstreamFilters {
    std::vector<std::string> bitstreamFilters;

    static std::optional<FFmpegBitstreamFilters> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
