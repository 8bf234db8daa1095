// The encoder choices of an output's video, audio and subtitle streams, each
// case standing for one FFmpeg encoder name. A named case converts
// implicitly (VideoCodec codec = VideoCodec::h264); other(name) carries any
// encoder name unchanged and compares unequal to every named case.
#pragma once

#include <optional>
#include <string>

namespace trelix {

class VideoCodec {
public:
    // custom: a value made with other(name).
    enum Case { custom, h264, hevc, proRes, h264VideoToolbox, hevcVideoToolbox, png, mjpeg, copy };

    VideoCodec(Case value) : case_(value) {}
    static VideoCodec other(std::string encoderName);

    Case kind() const { return case_; }
    // "libx264", "h264_videotoolbox", "copy", … or the other name.
    std::string encoderName() const;
    // A VideoToolbox encoder; for other(name), a name ending in
    // "_videotoolbox".
    bool isHardwareAccelerated() const;
    // h264VideoToolbox → h264, hevcVideoToolbox → hevc; nothing otherwise.
    std::optional<VideoCodec> softwareEquivalent() const;

    bool operator==(const VideoCodec&) const = default;

private:
    Case case_ = custom;
    std::string name_;
};

class AudioCodec {
public:
    enum Case { custom, aac, alac, flac, copy };

    AudioCodec(Case value) : case_(value) {}
    static AudioCodec other(std::string encoderName);

    Case kind() const { return case_; }
    std::string encoderName() const;

    bool operator==(const AudioCodec&) const = default;

private:
    Case case_ = custom;
    std::string name_;
};

class SubtitleCodec {
public:
    enum Case { custom, movText, subrip, webVTT, ass, copy };

    SubtitleCodec(Case value) : case_(value) {}
    static SubtitleCodec other(std::string encoderName);

    Case kind() const { return case_; }
    std::string encoderName() const;

    bool operator==(const SubtitleCodec&) const = default;

private:
    Case case_ = custom;
    std::string name_;
};

} // namespace trelix
