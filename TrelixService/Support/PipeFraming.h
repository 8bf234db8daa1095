// Length-prefixed frames: the only format the task writes on its real standard
// output and standard error (4-byte big-endian length, then the payload).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trelix::PipeFraming {

// The largest payload a frame may carry (64 MiB). Readers treat a larger
// length, or a length of 0, as a stream that lost its synchronisation.
inline constexpr std::size_t maximumPayloadSize = 0x4000000;

// Builds one frame around payload; nothing for an empty payload or one larger
// than maximumPayloadSize, so a writer can never produce a frame the reader
// would reject.
std::optional<std::string> frame(std::string_view payload);

} // namespace trelix::PipeFraming
