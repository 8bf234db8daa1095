#include "Cinderjob/FFmpegProgress.h"

#include "Cinderjob/MatchRegularExpression.h"
#include "Cinderjob/NumberText.h"
#include "Cinderjob/TaskLog.h"

namespace cinderjob {
namespace {

// Each optional key may follow any number of other lines; only the final
// "progress" line is required. The greedy skips make a key that occurs twice
// (several quality lines) count from its last occurrence.
constexpr std::string_view pattern =
    R"((?:frame=(?<Frame>\d+)\n)?)"
    R"((?:(?:.*\n)*fps=(?<Fps>[\d\.]+)\n)?)"
    R"((?:(?:.*\n)*(?:stream_(?<Input>\d)_(?<Stream>\d)_q)=(?<Quality>[-\d\.]+)\n)?)"
    R"((?:(?:.*\n)*bitrate=\s*(?<Bitrate>[\d\.]+)kbits\/s\n)?)"
    R"((?:(?:.*\n)*total_size=(?<TotalSize>(?:\d+)|(?:.*))\n)?)"
    R"((?:(?:.*\n)*out_time_ms=(?<OutTime>(?:\d+)|(?:.*))\n)?)"
    R"((?:(?:.*\n)*dup_frames=(?<DuplicateFrames>\d+)\n)?)"
    R"((?:(?:.*\n)*drop_frames=(?<DroppedFrames>\d+)\n)?)"
    R"((?:(?:.*\n)*speed=\s*(?<Speed>(?:[\d\.]+)|(?:.*))x?\n)?)"
    R"((?:(?:.*\n)*progress\s*=\s*(?<Progress>(?:continue)|(?:end)))\s*)";

std::optional<std::int64_t> integerGroup(const MatchRegularExpression::Matches& matches,
                                         std::string_view group) {
    const auto text = matches.value(0, group);
    return text ? NumberText::integer(*text) : std::nullopt;
}

std::optional<double> floatGroup(const MatchRegularExpression::Matches& matches,
                                 std::string_view group) {
    const auto text = matches.value(0, group);
    return text ? NumberText::floatingPoint(*text) : std::nullopt;
}

} // namespace

std::optional<FFmpegProgress> FFmpegProgress::from(std::string_view block) {
    const auto match = MatchRegularExpression::make(block, pattern);
    if (!match || match->matches().empty()) {
        TaskLog::error("Invalid ffmpeg progress output; unexpected format");
        return std::nullopt;
    }
    const auto& matches = match->matches();
    const auto frame = integerGroup(matches, "Frame");
    const auto fps = floatGroup(matches, "Fps");
    const auto input = integerGroup(matches, "Input");
    const auto stream = integerGroup(matches, "Stream");
    const auto quality = floatGroup(matches, "Quality");
    const auto duplicateFrames = integerGroup(matches, "DuplicateFrames");
    const auto droppedFrames = integerGroup(matches, "DroppedFrames");
    if (!frame || !fps || !input || !stream || !quality || !duplicateFrames || !droppedFrames) {
        TaskLog::debug("Incomplete ffmpeg progress report; skipping");
        return std::nullopt;
    }
    FFmpegProgress result;
    auto& progress = result.progress;
    progress.frame = *frame;
    progress.fps = *fps;
    progress.input = *input;
    progress.stream = *stream;
    progress.quality = *quality;
    progress.bitrate = floatGroup(matches, "Bitrate");
    progress.totalSize = integerGroup(matches, "TotalSize");
    if (const auto outTime = floatGroup(matches, "OutTime")) {
        // The key says milliseconds but carries microseconds.
        progress.outTime = *outTime / 1'000'000.0;
    }
    progress.duplicateFrames = *duplicateFrames;
    progress.droppedFrames = *droppedFrames;
    progress.speed = floatGroup(matches, "Speed");
    progress.finished = matches(0, "Progress") == "end";
    return result;
}

HandlerJSON::Value FFmpegProgress::toJSON() const {
    HandlerJSON::Value value;
    value["frame"] = progress.frame;
    value["fps"] = progress.fps;
    value["input"] = progress.input;
    value["stream"] = progress.stream;
    value["quality"] = progress.quality;
    if (progress.bitrate) {
        value["bitrate"] = *progress.bitrate;
    }
    if (progress.totalSize) {
        value["totalSize"] = *progress.totalSize;
    }
    if (progress.outTime) {
        value["outTime"] = *progress.outTime;
    }
    value["duplicateFrames"] = progress.duplicateFrames;
    value["droppedFrames"] = progress.droppedFrames;
    if (progress.speed) {
        value["speed"] = *progress.speed;
    }
    value["finished"] = progress.finished;
    return {{"progress", value}};
}

} // namespace cinderjob
