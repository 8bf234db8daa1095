// The video codec of an MP4 file as its first video track declares it: the
// four-character code of the track's first sample entry ("avc1", "hvc1",
// "hev1", "vp09", "av01", …) and the track's height. Read from the file's
// boxes alone, without decoding anything.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace orvane {

struct VideoCodec {
    QString code;                       // "?" when the code is not ASCII; blanks and tabs trimmed
    std::optional<std::int64_t> height; // whole pixels, none without a track header

    // The first track whose handler is "vide"; none for a file that is no
    // readable MP4 or has no such track with a sample entry.
    static std::optional<VideoCodec> read(const QString& path);

    bool operator==(const VideoCodec&) const = default;
};

} // namespace orvane
