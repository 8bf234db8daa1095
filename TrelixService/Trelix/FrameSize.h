// A frame size in pixels, written to ffmpeg as width "x" height (1280x720).
#pragma once

#include <cstdint>
#include <string>

namespace trelix {

struct FrameSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    static constexpr FrameSize hd720() { return {1280, 720}; }
    static constexpr FrameSize hd1080() { return {1920, 1080}; }
    static constexpr FrameSize uhd4K() { return {3840, 2160}; }

    std::string argument() const;

    bool operator==(const FrameSize&) const = default;
};

} // namespace trelix
