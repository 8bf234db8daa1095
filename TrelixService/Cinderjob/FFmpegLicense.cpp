/*
 * Puts ffmpeg's licence text into a single JSON field without parsing it; from copies the text, so
 * the result does not depend on the caller's buffer.
 */
#include "Cinderjob/FFmpegLicense.h"

#include "Cinderjob/MatchRegularExpression.h"
#include "Cinderjob/TaskLog.h"

namespace cinderjob {

std::optional<FFmpegLicense> FFmpegLicense::from(std::string_view output) {
    if (!isValidUTF8(output)) {
        TaskLog::error("Invalid ffmpeg license output; unexpected format");
        return std::nullopt;
    }
    return FFmpegLicense{std::string(output)};
}

HandlerJSON::Value FFmpegLicense::toJSON() const {
    return {{"license", license}};
}

} // namespace cinderjob
