// Output handler for the format listings ("-formats", "-muxers", "-demuxers",
// "-devices"): each format's name, description and what it supports.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegFormats {
    enum class Support { muxing, demuxing, device };

    struct Format {
        std::string format;
        std::string description;
        std::vector<Support> support;
    };

    std::vector<Format> formats;

    static std::optional<FFmpegFormats> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
