// Output handler for the licence listing: the driver's licence statement,
// passed on whole.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>

namespace cinderjob {

struct FFmpegLicense {
    std::string license;

    // Nothing when the text is not UTF-8; otherwise the text, untrimmed.
    static std::optional<FFmpegLicense> from(std::string_view output);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
