// Output handler for one block of ffmpeg's "-progress" report: the counters
// of the run so far, as {"progress": {...}}.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegProgress {
    struct FFmpegProgressStruct {
        std::int64_t frame = 0;
        double fps = 0;
        std::int64_t input = 0;
        std::int64_t stream = 0;
        double quality = 0;
        std::optional<double> bitrate;         // kilobits per second
        std::optional<std::int64_t> totalSize; // bytes written
        std::optional<double> outTime;         // seconds of output written
        std::int64_t duplicateFrames = 0;
        std::int64_t droppedFrames = 0;
        std::optional<double> speed; // multiple of real time
        bool finished = false;
    };

    FFmpegProgressStruct progress;

    // Nothing for a block that is not a report, or one without the video
    // counters (runs that write no video).
    static std::optional<FFmpegProgress> from(std::string_view block);
    // A block ends after "progress=continue" or, for the last one, "progress=end".
    static std::vector<std::string> terminators() { return {"continue\n", "end\n"}; }
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
