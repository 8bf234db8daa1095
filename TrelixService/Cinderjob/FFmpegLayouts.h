// Output handler for the channel-layout listing ("-layouts"): the individual
// channels and the standard layouts, each with its description.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegLayouts {
    struct Layout {
        std::string name;
        // A channel's description, or a layout's channels joined by "+".
        std::string description;
    };

    struct FFmpegLayoutsStruct {
        std::vector<Layout> individual;
        std::vector<Layout> standard;
    };

    FFmpegLayoutsStruct layouts;

    static std::optional<FFmpegLayouts> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
