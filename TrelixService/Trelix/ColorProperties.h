// The colour space, primaries, transfer and range to tag on a video stream,
// by FFmpeg's own value names (passed through unchecked). For the x264 and
// x265 encoders they also go into the encoder's parameters.
#pragma once

#include <optional>
#include <string>

namespace trelix {

class MediaStream;

struct ColorProperties {
    std::optional<std::string> space;
    std::optional<std::string> primaries;
    std::optional<std::string> transfer;
    std::optional<std::string> range;

    // The colour tags of a probed stream, absent ones staying absent.
    static ColorProperties matching(const MediaStream& stream);

    static ColorProperties rec709() { return {"bt709", "bt709", "bt709", "tv"}; }
    static ColorProperties rec2020PQ() { return {"bt2020nc", "bt2020", "smpte2084", "tv"}; }
    static ColorProperties rec2020HLG() { return {"bt2020nc", "bt2020", "arib-std-b67", "tv"}; }

    // All four absent: adds nothing to any argument list.
    bool isEmpty() const { return !space && !primaries && !transfer && !range; }

    bool operator==(const ColorProperties&) const = default;
};

} // namespace trelix
