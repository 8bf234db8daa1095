// Cuts the task's output streams into length-prefixed frames: a 4-byte
// big-endian length N (1 ≤ N ≤ 64 MiB), then N bytes of payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trelix {

class FrameReader {
public:
    static constexpr std::uint32_t maximumLength = 0x4000000;

    // A length of 0 or above the limit: the stream lost its synchronisation.
    struct Desynchronised : std::runtime_error {
        explicit Desynchronised(std::uint32_t length);
        std::uint32_t length;
    };

    // Bytes received but not yet cut into frames; append new bytes, then drain.
    std::string buffer;

    void append(std::string_view bytes) { buffer.append(bytes); }
    // The complete frames' payloads in stream order; an incomplete frame stays
    // in buffer. On a bad length the frames cut in this call are dropped and
    // the offending header stays at the front of buffer.
    std::vector<std::string> drain();
};

} // namespace trelix
