// One run of ffmpeg described as data: inputs, outputs with their settings,
// an optional filter graph over all inputs, the overwrite choice and extra
// global options. Hand it to FFmpeg::startConversion or FFmpeg::convert.
#pragma once

#include "Trelix/FilterGraph.h"
#include "Trelix/Input.h"
#include "Trelix/Output.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

struct Conversion {
    // An input's position is its number in stream maps and filter labels.
    std::vector<Input> inputs;
    std::vector<Output> outputs;
    std::optional<FilterGraph> filterGraph;
    // False: building fails with destinationExists when an output exists.
    bool overwriteExisting = false;
    // Placed before all inputs.
    std::vector<std::string> additionalGlobalOptions;

    Conversion(std::vector<Input> inputs, std::vector<Output> outputs,
               std::optional<FilterGraph> filterGraph = std::nullopt,
               bool overwriteExisting = false,
               std::vector<std::string> additionalGlobalOptions = {})
        : inputs(std::move(inputs)), outputs(std::move(outputs)),
          filterGraph(std::move(filterGraph)), overwriteExisting(overwriteExisting),
          additionalGlobalOptions(std::move(additionalGlobalOptions)) {}

    // One local file into one output file, overwriting it.
    static Conversion from(const std::filesystem::path& source,
                           const std::filesystem::path& destination,
                           std::optional<VideoSettings> video = std::nullopt,
                           std::optional<AudioSettings> audio = std::nullopt,
                           std::optional<Container> container = std::nullopt);

    // The sources end to end through the concat filter; without audio the
    // output's audio is disabled.
    static Conversion joining(const std::vector<std::filesystem::path>& sources,
                              const std::filesystem::path& destination,
                              std::optional<VideoSettings> video,
                              std::optional<AudioSettings> audio,
                              std::optional<Container> container, bool includesAudio);
    // One frame at `time` seconds as an image.
    static Conversion thumbnail(const std::filesystem::path& source,
                                const std::filesystem::path& destination, double time,
                                std::optional<FrameSize> size, VideoCodec codec);
    // Frames every `interval` seconds, scaled and tiled columns × rows into
    // one image.
    static Conversion contactSheet(const std::filesystem::path& source,
                                   const std::filesystem::path& destination, std::int64_t columns,
                                   std::int64_t rows, double interval, FrameSize frameSize,
                                   VideoCodec codec);

    // Some output encodes video in two passes or measures loudness first.
    bool requiresTwoPasses() const;
};

} // namespace trelix
