// Output handler for the colour listing ("-colors"): each colour name with its
// value as listed ("#rrggbb").
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegColors {
    struct Color {
        std::string name;
        std::string rgb;
    };

    std::vector<Color> colors;

    static std::optional<FFmpegColors> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
