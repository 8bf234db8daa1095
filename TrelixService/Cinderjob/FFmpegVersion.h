// Output handler for the version listing: release, copyright, compiler,
// configuration (absolute paths removed) and library versions.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cinderjob {

struct FFmpegVersion {
    struct FFmpegVersionStruct {
        std::string version;
        std::string compiler;
        std::string ffmpegCopyright;
        std::string configuration;
        // Library name with its "lib" prefix -> build-time "major.minor.micro".
        std::map<std::string, std::string> libraries;
    };

    FFmpegVersionStruct version;

    static std::optional<FFmpegVersion> from(std::string_view output);
    HandlerJSON::Value toJSON() const;

    // The configure line without the options whose value is an absolute path
    // (they describe the build machine, not the build).
    static std::string scrubPaths(const std::string& configuration);
};

} // namespace cinderjob
