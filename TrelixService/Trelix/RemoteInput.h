// The safe form of a network input: only http and https URLs, a protocol
// whitelist so that ffmpeg cannot be steered to local files or other
// protocols by the URL or by what it downloads, a read time-out so that a
// server that stops sending ends the job, and request headers that cannot
// smuggle further header lines.
#pragma once

#include "Trelix/Input.h"

#include <string>
#include <vector>

namespace trelix::remote_input {

// The options that go right before "-i" and the URL of a remote input
// ("-protocol_whitelist", "-rw_timeout" in microseconds, and "-headers" when
// the input has headers).
// Throws FFmpegError::unsupportedSetting for a URL that is not http or https
// and for a header whose name is not a token or whose value holds CR, LF or
// NUL.
std::vector<std::string> options(const Input& input);

// "http,https,tls,tcp,crypto", with "hls,data" added for HLS playlists (the
// input's format "hls", or a path ending in .m3u8 or .m3u).
std::string protocolWhitelist(const Input& input);

} // namespace trelix::remote_input
