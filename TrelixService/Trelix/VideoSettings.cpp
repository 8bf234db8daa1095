/*
 * Fills in common combinations of video settings and returns each as a new record that the caller
 * can adjust further. Fields a preset leaves unset produce no ffmpeg option. The software presets
 * aim at a constant quality, while the VideoToolbox and streaming ones aim at a bitrate.
 */
#include "Trelix/VideoSettings.h"

namespace trelix {

VideoSettings VideoSettings::h264(std::int64_t quality, EncoderPreset preset) {
    VideoSettings settings;
    settings.codec = VideoCodec::h264;
    settings.quality = quality;
    settings.preset = preset;
    return settings;
}

VideoSettings VideoSettings::hevc(std::int64_t quality, EncoderPreset preset) {
    // Only the codec differs from the h264 preset, so a change made there reaches this one too.
    VideoSettings settings = h264(quality, preset);
    settings.codec = VideoCodec::hevc;
    return settings;
}

VideoSettings VideoSettings::h264VideoToolbox(Bitrate bitrate) {
    VideoSettings settings;
    settings.codec = VideoCodec::h264VideoToolbox;
    settings.bitrate = bitrate;
    return settings;
}

VideoSettings VideoSettings::hevcVideoToolbox(Bitrate bitrate) {
    VideoSettings settings;
    settings.codec = VideoCodec::hevcVideoToolbox;
    settings.bitrate = bitrate;
    return settings;
}

VideoSettings VideoSettings::streaming(VideoCodec codec, Bitrate bitrate,
                                       std::optional<Bitrate> maxBitrate,
                                       std::optional<Bitrate> bufferSize,
                                       std::optional<FrameSize> size,
                                       std::optional<std::int64_t> keyframeInterval) {
    VideoSettings settings;
    settings.codec = std::move(codec);
    settings.bitrate = bitrate;
    // A target of 4,000,000 without a cap gives a cap of 5,000,000 and a buffer of 10,000,000.
    settings.maxBitrate = maxBitrate.value_or(Bitrate(bitrate.bitsPerSecond * 5 / 4));
    // The cap must be set first: this reads it even when the caller supplies a buffer size, and a
    // caller's own cap of 6,000,000 gives a default buffer of 12,000,000.
    settings.bufferSize = bufferSize.value_or(Bitrate(settings.maxBitrate->bitsPerSecond * 2));
    settings.size = size;
    settings.keyframeInterval = keyframeInterval;
    return settings;
}

VideoSettings VideoSettings::copy() {
    VideoSettings settings;
    settings.codec = VideoCodec::copy;
    return settings;
}

VideoSettings VideoSettings::disabled() {
    VideoSettings settings;
    settings.isDisabled = true;
    return settings;
}

} // namespace trelix
