// The version report of the FFmpeg build: the result of a "-version" job.
#pragma once

#include "Linkwell/Coding.h"

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace trelix {

class FFmpegVersion : public linkwell::Codable {
public:
    FFmpegVersion(std::string version, std::string compiler, std::string ffmpegCopyright,
                  std::string configuration);

    const std::string& version() const { return version_; }
    const std::string& compiler() const { return compiler_; }
    const std::string& ffmpegCopyright() const { return ffmpegCopyright_; }
    const std::string& configuration() const { return configuration_; }
    // Each library's name mapped to its version text; empty at creation.
    std::map<std::string, std::string> libraries;

    // JSON: all five members required, "libraries" an object of texts.
    nlohmann::json toJSON() const;
    static std::optional<FFmpegVersion> fromJSON(const nlohmann::json& value);

    // Keyed coding; decoding never fails (missing values take empty texts
    // and an empty table).
    static const linkwell::WireClass& codingClass();
    const linkwell::WireClass& wireClass() const override { return codingClass(); }
    void encode(linkwell::KeyedArchiver& archiver) const override;
    static FFmpegVersion decode(const linkwell::KeyedUnarchiver& unarchiver);

    bool operator==(const FFmpegVersion& other) const;

private:
    std::string version_;
    std::string compiler_;
    std::string ffmpegCopyright_;
    std::string configuration_;
};

} // namespace trelix
