// One output file of a conversion with the settings of its streams. The
// client opens or creates the file itself.
#pragma once

#include "Trelix/AudioSettings.h"
#include "Trelix/Container.h"
#include "Trelix/StreamMap.h"
#include "Trelix/StreamOverride.h"
#include "Trelix/SubtitleSettings.h"
#include "Trelix/TimeRange.h"
#include "Trelix/VideoSettings.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

struct Output {
    std::filesystem::path url;
    // Absent: follows from the file name's extension.
    std::optional<Container> container;
    // Absent settings leave the choice to ffmpeg.
    std::optional<VideoSettings> video;
    std::optional<AudioSettings> audio;
    std::optional<SubtitleSettings> subtitles;
    // Applied after the general settings, in order.
    std::vector<StreamOverride> streamOverrides;
    // Applied on the output side.
    std::optional<TimeRange> timeRange;
    // Which input streams, in this order; empty leaves it to ffmpeg.
    std::vector<StreamMap> streamMaps;
    // Container metadata tags, written in key order.
    std::map<std::string, std::string> metadata;
    // Index first (MP4, MOV and M4A), so playback can start early.
    bool optimizeForStreaming = false;
    // Video frames after which the output stops.
    std::optional<std::int64_t> frameLimit;
    std::vector<std::string> additionalOptions;

    explicit Output(std::filesystem::path url, std::optional<Container> container = std::nullopt,
                    std::optional<VideoSettings> video = std::nullopt,
                    std::optional<AudioSettings> audio = std::nullopt,
                    std::optional<SubtitleSettings> subtitles = std::nullopt,
                    std::vector<StreamOverride> streamOverrides = {},
                    std::optional<TimeRange> timeRange = std::nullopt,
                    std::vector<StreamMap> streamMaps = {},
                    std::map<std::string, std::string> metadata = {},
                    bool optimizeForStreaming = false,
                    std::optional<std::int64_t> frameLimit = std::nullopt,
                    std::vector<std::string> additionalOptions = {})
        : url(std::move(url)), container(std::move(container)), video(std::move(video)),
          audio(std::move(audio)), subtitles(std::move(subtitles)),
          streamOverrides(std::move(streamOverrides)), timeRange(timeRange),
          streamMaps(std::move(streamMaps)), metadata(std::move(metadata)),
          optimizeForStreaming(optimizeForStreaming), frameLimit(frameLimit),
          additionalOptions(std::move(additionalOptions)) {}

    bool operator==(const Output&) const = default;
};

} // namespace trelix
