// Output handler for the pixel-format listing ("-pix_fmts"): each format's
// name, component count, bits per pixel, component depths and flags.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegPixelFormats {
    enum class Support { input, output, hardwareAccelerated, paletted, bitstream };

    struct PixelFormat {
        std::string filter; // the format's name; travels as "filter"
        std::int64_t components = 0;
        std::int64_t bitsPerPixel = 0;
        std::string bitDepths; // e.g. "8-8-8", first component first
        std::vector<Support> support;
    };

    std::vector<PixelFormat> pixelFormats;

    static std::optional<FFmpegPixelFormats> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
