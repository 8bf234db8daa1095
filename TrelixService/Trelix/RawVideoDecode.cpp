/*
 * Computes the size of a raw RGB frame and collects exactly that many bytes from the pipe per
 * frame.
 */
#include "Trelix/RawVideoDecode.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace trelix {

std::optional<std::int64_t> RawVideoDecodeOptions::bytesPerFrame() const {
    const auto [width, height] = frameSize;
    if (streamIndex < 0 || width <= 0 || height <= 0 || !std::isfinite(frameRate) || frameRate <= 0)
        return std::nullopt;
    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    // Dividing first keeps the checks themselves from overflowing; width * height is evaluated
    // only once the first test has shown that it fits.
    if (width > limit / height || width * height > limit / 3)
        return std::nullopt;
    return width * height * 3;
}

bool RawVideoDecode::readFrame(std::vector<std::uint8_t>& frame) {
    auto size = options_.bytesPerFrame();
    if (!size)
        return false;
    frame.resize(static_cast<std::size_t>(*size));
    std::size_t filled = 0;
    while (filled < frame.size()) {
        // A pipe may return fewer bytes than asked for, so reading resumes at the filled offset.
        ssize_t got = ::read(reader_.fd(), frame.data() + filled, frame.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace trelix
