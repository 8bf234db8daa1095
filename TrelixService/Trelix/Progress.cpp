/*
 * Turns one report from ffmpeg into a snapshot and renders a snapshot as a status line. The
 * factory copies the counters, converts the bit rate and, given a total duration, derives the
 * share done and the time left. The text is built from the snapshot alone, so it omits the
 * optional values the factory left empty.
 */
#include "Trelix/Progress.h"

#include "Trelix/DecimalText.h"
#include "TrelixServiceFramework/FFmpegProgress.h"

#include <cmath>

namespace trelix {
namespace {

// Kilobits per second to whole bits per second; values that are not finite
// or leave the 64-bit range have no bit rate.
std::optional<Bitrate> bitsPerSecond(std::optional<double> kilobits) {
    if (!kilobits)
        return std::nullopt;
    double bits = std::trunc(*kilobits * 1000.0);
    // The upper bound rounds to 2^63 as a double, so >= is needed to keep the cast in range; -2^63
    // itself fits and passes.
    if (!std::isfinite(bits) || bits >= 9223372036854775807.0 || bits < -9223372036854775808.0)
        return std::nullopt;
    return Bitrate(static_cast<std::int64_t>(bits));
}

} // namespace

Progress Progress::from(const FFmpegProgress& wire, std::optional<double> totalDuration) {
    Progress progress;
    progress.frame = wire.frame;
    progress.framesPerSecond = wire.fps;
    progress.quality = wire.quality;
    progress.bitrate = bitsPerSecond(wire.bitrate);
    progress.bytesWritten = wire.totalSize;
    progress.encodedDuration = wire.outTime;
    progress.duplicateFrames = wire.duplicateFrames;
    progress.droppedFrames = wire.droppedFrames;
    progress.speed = wire.speed;
    progress.isFinished = wire.finished;

    if (totalDuration && *totalDuration > 0 && wire.outTime) {
        double fraction = *wire.outTime / *totalDuration;
        // The negated test also sends NaN to 0, which a plain fraction <= 0 would let through.
        if (!(fraction > 0))
            fraction = 0;
        else if (fraction > 1)
            fraction = 1;
        progress.fractionCompleted = fraction;
        if (wire.speed && *wire.speed > 0) {
            // With 40 s in total, 10 s written and speed 2, the fraction is 0.25 and 30 / 2 = 15 s
            // remain; output past the total gives 0, not a negative time.
            double left = *totalDuration - *wire.outTime;
            progress.estimatedTimeRemaining = (left > 0 ? left : 0) / *wire.speed;
        }
    }
    return progress;
}

std::string Progress::description() const {
    std::string text = "frame " + std::to_string(frame);
    text += ", " + decimal_text::fixed(framesPerSecond, 1) + " fps";
    if (fractionCompleted)
        text += ", " + decimal_text::fixed(*fractionCompleted * 100, 0) + "%";
    if (estimatedTimeRemaining)
        text += ", " + decimal_text::fixed(*estimatedTimeRemaining, 0) + "s left";
    if (encodedDuration)
        text += ", " + decimal_text::fixed(*encodedDuration, 2) + "s";
    if (bitrate)
        text += ", " + decimal_text::fixed(static_cast<double>(bitrate->bitsPerSecond) / 1000, 1) +
                " kbits/s";
    if (droppedFrames > 0)
        text += ", " + std::to_string(droppedFrames) + " dropped";
    if (isFinished)
        text += ", finished";
    return text;
}

} // namespace trelix
