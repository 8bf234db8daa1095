// Output handler for the protocol listing ("-protocols"): the input and the
// output protocols, in two lists.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegProtocols {
    struct FFmpegProtocolsStruct {
        std::vector<std::string> input;
        std::vector<std::string> output;
    };

    FFmpegProtocolsStruct protocols;

    static std::optional<FFmpegProtocols> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
