/*
 * Builds ready-made conversions for common jobs: converting one file, joining several, taking a
 * thumbnail and tiling a contact sheet. Each factory fills in an Output, adds a filter graph where
 * the job needs one, and returns plain data with overwriting switched on. Nothing runs here.
 * requiresTwoPasses() later inspects that data so that FFmpeg::convert can choose between one run
 * and several.
 */
#include "Trelix/Conversion.h"

#include "Trelix/DecimalText.h"

namespace trelix {
namespace {

// Loudness settings without the two-pass flag don't count, since they need no measuring run.
bool measuresLoudnessFirst(const AudioSettings& audio) {
    return audio.loudness && audio.loudness->isTwoPass;
}

} // namespace

Conversion Conversion::from(const std::filesystem::path& source,
                            const std::filesystem::path& destination,
                            std::optional<VideoSettings> video, std::optional<AudioSettings> audio,
                            std::optional<Container> container) {
    Output output(destination, std::move(container), std::move(video), std::move(audio));
    return Conversion({Input(source)}, {std::move(output)}, std::nullopt, true);
}

Conversion Conversion::joining(const std::vector<std::filesystem::path>& sources,
                               const std::filesystem::path& destination,
                               std::optional<VideoSettings> video,
                               std::optional<AudioSettings> audio,
                               std::optional<Container> container, bool includesAudio) {
    std::vector<Input> inputs;
    std::string labels;
    // The concat filter wants its inputs segment by segment, each one's video before its audio.
    // Two sources with audio give "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]"; without audio
    // they give "[0:v][1:v]concat=n=2:v=1:a=0[v]".
    for (std::size_t i = 0; i < sources.size(); ++i) {
        inputs.emplace_back(sources[i]);
        const std::string number = decimal_text::integer(static_cast<std::int64_t>(i));
        labels += "[" + number + ":v]";
        if (includesAudio)
            labels += "[" + number + ":a]";
    }
    std::string graph =
        labels + "concat=n=" + decimal_text::integer(static_cast<std::int64_t>(sources.size())) +
        ":v=1:a=" + (includesAudio ? "1[v][a]" : "0[v]");

    // These labels must match the ones that end the graph text above.
    std::vector<StreamMap> maps{StreamMap::specifier("[v]")};
    if (includesAudio)
        maps.push_back(StreamMap::specifier("[a]"));
    // Without audio the graph has no [a] output, so the caller's audio settings are dropped.
    Output output(destination, std::move(container), std::move(video),
                  includesAudio ? std::move(audio) : AudioSettings::disabled());
    output.streamMaps = std::move(maps);
    return Conversion(std::move(inputs), {std::move(output)}, FilterGraph(std::move(graph)), true);
}

Conversion Conversion::thumbnail(const std::filesystem::path& source,
                                 const std::filesystem::path& destination, double time,
                                 std::optional<FrameSize> size, VideoCodec codec) {
    VideoSettings video;
    video.codec = std::move(codec);
    video.size = size;
    Output output(destination, Container::image, std::move(video), AudioSettings::disabled());
    output.frameLimit = 1;
    // The time is set on the input, not on the output.
    return Conversion({Input(source, TimeRange::from(time))}, {std::move(output)}, std::nullopt,
                      true);
}

Conversion Conversion::contactSheet(const std::filesystem::path& source,
                                    const std::filesystem::path& destination, std::int64_t columns,
                                    std::int64_t rows, double interval, FrameSize frameSize,
                                    VideoCodec codec) {
    // Scaling comes before tiling, so frameSize is the size of one tile and not of the sheet. With
    // an interval of 10, 4 columns, 3 rows and 320x180 frames, the graph samples "fps=1/10.0" and
    // tiles "4x3" into a 1280x540 image.
    FilterGraph graph = FilterGraph::chain({
        "fps=1/" + decimal_text::shortest(interval),
        FilterGraph::scale(frameSize.width, frameSize.height),
        "tile=" + decimal_text::integer(columns) + "x" + decimal_text::integer(rows),
    });
    VideoSettings video;
    video.codec = std::move(codec);
    Output output(destination, Container::image, std::move(video), AudioSettings::disabled());
    // A longer source would fill further sheets; only the first is kept, which in that example
    // covers 12 samples.
    output.frameLimit = 1;
    return Conversion({Input(source)}, {std::move(output)}, std::move(graph), true);
}

bool Conversion::requiresTwoPasses() const {
    for (const auto& output : outputs) {
        if (output.video && output.video->isTwoPass)
            return true;
        if (output.audio && measuresLoudnessFirst(*output.audio))
            return true;
        // An override can ask for two passes even when the output's own settings don't. get_if
        // gives null for the kind of settings the override doesn't hold.
        for (const auto& override : output.streamOverrides) {
            if (auto* video = std::get_if<VideoSettings>(&override.settings);
                video && video->isTwoPass)
                return true;
            if (auto* audio = std::get_if<AudioSettings>(&override.settings);
                audio && measuresLoudnessFirst(*audio))
                return true;
        }
    }
    return false;
}

} // namespace trelix
