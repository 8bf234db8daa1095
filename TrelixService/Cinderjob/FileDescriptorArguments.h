// Rewrites the descriptor notation of the client's argument lists for the
// stand-alone ffmpeg 5.1, which has no "fd:" protocol: each "-fd N" pair is
// dropped and the next "fd:" names "file:/dev/fd/N" (which, unlike "pipe:N",
// can seek, as an MP4 output needs).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cinderjob {

// Nothing when an "-fd" has no value or a value that is not a decimal
// descriptor number (it becomes part of a path, so nothing else may pass).
std::optional<std::vector<std::string>>
rewriteFileDescriptorArguments(const std::vector<std::string>& arguments);

} // namespace cinderjob
