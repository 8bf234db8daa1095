// How the video streams of an output are encoded (or, through a stream
// override, one selected stream). Every field is optional or empty unless
// set; the presets fill the usual combinations.
#pragma once

#include "Trelix/Bitrate.h"
#include "Trelix/Codecs.h"
#include "Trelix/ColorProperties.h"
#include "Trelix/EncoderPreset.h"
#include "Trelix/FrameSize.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

struct VideoSettings {
    std::optional<VideoCodec> codec;
    std::optional<Bitrate> bitrate;
    // Constant rate factor; written only while bitrate is absent.
    std::optional<std::int64_t> quality;
    // The rate cap and its buffer are written only together.
    std::optional<Bitrate> maxBitrate;
    std::optional<Bitrate> bufferSize;
    std::optional<std::int64_t> keyframeInterval;
    std::optional<std::string> profile;
    std::optional<std::string> level;
    std::optional<std::string> tune;
    std::optional<FrameSize> size;
    std::optional<double> frameRate;
    std::optional<EncoderPreset> preset;
    std::optional<std::string> pixelFormat;
    std::optional<ColorProperties> colorProperties;
    // Encode in two runs that share the encoder's pass log.
    bool isTwoPass = false;
    // Further encoder options, written in key order.
    std::map<std::string, std::string> encoderOptions;
    // No video in the output; nothing else of this record is written.
    bool isDisabled = false;
    // Passed through after all the others.
    std::vector<std::string> additionalOptions;

    // Software x264 / x265 at a constant quality.
    static VideoSettings h264(std::int64_t quality, EncoderPreset preset);
    static VideoSettings hevc(std::int64_t quality, EncoderPreset preset);
    static VideoSettings h264VideoToolbox(Bitrate bitrate);
    static VideoSettings hevcVideoToolbox(Bitrate bitrate);
    // Rate-controlled for streaming: without a cap, 5/4 of the target; without
    // a buffer, twice the cap.
    static VideoSettings streaming(VideoCodec codec, Bitrate bitrate,
                                   std::optional<Bitrate> maxBitrate = std::nullopt,
                                   std::optional<Bitrate> bufferSize = std::nullopt,
                                   std::optional<FrameSize> size = std::nullopt,
                                   std::optional<std::int64_t> keyframeInterval = std::nullopt);
    // Stream copy, without re-encoding.
    static VideoSettings copy();
    static VideoSettings disabled();

    bool operator==(const VideoSettings&) const = default;
};

} // namespace trelix
