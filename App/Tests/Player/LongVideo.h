// Progressive MP4 files of a chosen length for the player's tests (64x36, a
// tone, index first), cut by stream copy from the fixture set's long video.
#pragma once

#include <string>

namespace orvane::testing {

// The file's bytes; made once per length and process. Throws
// std::runtime_error when ffmpeg fails.
const std::string& longVideoBytes(int seconds);

} // namespace orvane::testing
