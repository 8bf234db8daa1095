/*
 * Turns each codec choice into the encoder name FFmpeg knows it by. A named case has its name
 * fixed in a switch, while other() stores the caller's text in name_ beside the custom case, and
 * encoderName() hands it back unchanged. The video codec also tells whether it runs on
 * VideoToolbox and which software codec can replace it.
 */
#include "Trelix/Codecs.h"

namespace trelix {

VideoCodec VideoCodec::other(std::string encoderName) {
    VideoCodec codec(custom);
    codec.name_ = std::move(encoderName);
    return codec;
}

std::string VideoCodec::encoderName() const {
    switch (case_) {
    case custom:
        return name_;
    case h264:
        return "libx264";
    case hevc:
        return "libx265";
    case proRes:
        return "prores_videotoolbox";
    case h264VideoToolbox:
        return "h264_videotoolbox";
    case hevcVideoToolbox:
        return "hevc_videotoolbox";
    case png:
        return "png";
    case mjpeg:
        return "mjpeg";
    case copy:
        return "copy";
    }
    // Every case returns above, so this line only serves a case_ value outside the enum.
    return name_;
}

bool VideoCodec::isHardwareAccelerated() const {
    switch (case_) {
    case custom: {
        static const std::string suffix = "_videotoolbox";
        // The length test comes first because the subtraction would wrap round for a shorter name.
        // "h264_videotoolbox" has 17 characters and the suffix 13, so the comparison starts at 4.
        return name_.size() >= suffix.size() &&
               name_.compare(name_.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    case proRes:
    case h264VideoToolbox:
    case hevcVideoToolbox:
        return true;
    default:
        return false;
    }
}

std::optional<VideoCodec> VideoCodec::softwareEquivalent() const {
    if (case_ == h264VideoToolbox)
        return VideoCodec(h264);
    if (case_ == hevcVideoToolbox)
        return VideoCodec(hevc);
    // ProRes ends here too: it is hardware accelerated, but no case stands for a software ProRes
    // encoder.
    return std::nullopt;
}

AudioCodec AudioCodec::other(std::string encoderName) {
    AudioCodec codec(custom);
    codec.name_ = std::move(encoderName);
    return codec;
}

std::string AudioCodec::encoderName() const {
    switch (case_) {
    case custom:
        return name_;
    case aac:
        return "aac";
    case alac:
        return "alac";
    case flac:
        return "flac";
    case copy:
        return "copy";
    }
    return name_;
}

SubtitleCodec SubtitleCodec::other(std::string encoderName) {
    SubtitleCodec codec(custom);
    codec.name_ = std::move(encoderName);
    return codec;
}

std::string SubtitleCodec::encoderName() const {
    switch (case_) {
    case custom:
        return name_;
    case movText:
        return "mov_text";
    case subrip:
        return "subrip";
    case webVTT:
        return "webvtt";
    case ass:
        return "ass";
    case copy:
        return "copy";
    }
    return name_;
}

} // namespace trelix
