// One progress snapshot of a running job, with the share done and the time
// left computed against the job's total duration.
#pragma once

#include "Trelix/Bitrate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trelix {

class FFmpegProgress;

struct Progress {
    std::int64_t frame = 0;
    double framesPerSecond = 0;
    double quality = 0;
    std::optional<Bitrate> bitrate;
    std::optional<std::int64_t> bytesWritten;
    // Seconds of output written so far.
    std::optional<double> encodedDuration;
    std::int64_t duplicateFrames = 0;
    std::int64_t droppedFrames = 0;
    // Multiple of real time.
    std::optional<double> speed;
    // The task's last report of the run.
    bool isFinished = false;
    // 0 to 1; only with a total duration above 0 and an output time.
    std::optional<double> fractionCompleted;
    // Wall-clock seconds still needed; only with a fraction and a speed
    // above 0.
    std::optional<double> estimatedTimeRemaining;

    static Progress from(const FFmpegProgress& wire, std::optional<double> totalDuration);

    // "frame 120, 30.0 fps, 50%, 12s left, 4.00s, 1500.0 kbits/s", the
    // optional pieces only when present, then "N dropped" and "finished".
    std::string description() const;

    bool operator==(const Progress&) const = default;
};

} // namespace trelix
