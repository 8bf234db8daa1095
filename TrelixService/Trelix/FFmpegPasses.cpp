// Conversions that take two ffmpeg runs: two-pass video encoding, whose
// first run writes the encoder's statistics into a scratch folder of the
// service, and two-pass loudness normalisation, whose first run measures.
#include "Trelix/FFmpeg.h"
#include "TrelixServiceFramework/UUID.h"

#include <chrono>

namespace trelix {
namespace {

// The measuring run's loudness block is among its last log lines; they may
// trail the reply.
constexpr std::chrono::milliseconds measurementDeliveryLimit{2000};

// One two-pass video setting is enough, on an output or on a stream override, because both runs
// cover the whole conversion.
bool wantsTwoPassVideo(const Conversion& conversion) {
    for (const auto& output : conversion.outputs) {
        if (output.video && output.video->isTwoPass)
            return true;
        // get_if gives null for an override whose settings are not video, so those are skipped.
        for (const auto& override : output.streamOverrides)
            if (const auto* video = std::get_if<VideoSettings>(&override.settings);
                video && video->isTwoPass)
                return true;
    }
    return false;
}

bool measuresLoudness(const Conversion& conversion) {
    for (const auto& output : conversion.outputs)
        if (output.audio && output.audio->loudness && output.audio->loudness->isTwoPass)
            return true;
    return false;
}

} // namespace

// A failure in the first run leaves as an exception from runPass(), so the second never starts.
std::optional<std::filesystem::path> FFmpeg::convertInPasses(const Conversion& conversion,
                                                             std::optional<double> totalDuration,
                                                             const ProgressHandler& onProgress,
                                                             std::stop_token stop) {
    const bool twoPassVideo = wantsTwoPassVideo(conversion);
    const bool measures = measuresLoudness(conversion);
    // Both tokens name one scratch folder; the first keeps it for the second.
    const UUID scratch = UUID::random();

    RequestBuilder::Pass first;
    // A conversion that only measures loudness keeps the default number and token in both runs.
    if (twoPassVideo) {
        first.number = 1;
        first.logToken = FFmpegRequest::scratchToken(scratch, true);
    }
    first.discardsOutput = true;
    first.measuresLoudness = measures;
    auto measurement = runPass(conversion, first, totalDuration, onProgress, 0, 0.33, stop);
    // A missing measurement matters only if one was asked for; a run made just for video
    // statistics may return none.
    if (measures && !measurement)
        throw FFmpegError::measurementFailed("loudnorm printed no measurements");

    RequestBuilder::Pass final;
    if (twoPassVideo) {
        final.number = 2;
        final.logToken = FFmpegRequest::scratchToken(scratch, false);
    }
    final.loudness = measurement;
    // Starts at 0.33, where the first run's share ended, so the overall progress does not fall
    // back.
    runPass(conversion, final, totalDuration, onProgress, 0.33, 1.0, stop);
    // front() on an empty vector is undefined, hence the check.
    if (conversion.outputs.empty())
        return std::nullopt;
    return conversion.outputs.front().url;
}

std::optional<LoudnessMeasurement> FFmpeg::runPass(const Conversion& conversion,
                                                   const RequestBuilder::Pass& pass,
                                                   std::optional<double> totalDuration,
                                                   const ProgressHandler& onProgress, double from,
                                                   double to, std::stop_token stop) {
    auto built = RequestBuilder::request(conversion, pass);
    JobSubscription progress;
    // A subscription sees only events that arrive after it is made, so it is set up inside the
    // start callback rather than on the job that start() returns.
    auto job = start(built, totalDuration, [&](Job& started) {
        if (onProgress)
            progress = started.subscribe([onProgress, from, to](const JobEvent& event) {
                const auto* snapshot = std::get_if<Progress>(&event);
                if (!snapshot)
                    return;
                Progress scaled = *snapshot;
                // An unknown fraction stays unknown. In the final run 0.5 becomes 0.33 + 0.67 *
                // 0.5 = 0.665.
                if (scaled.fractionCompleted)
                    scaled.fractionCompleted = from + (to - from) * *scaled.fractionCompleted;
                onProgress(scaled);
            });
    });
    auto outcome = job->outcome(stop);
    progress.reset();
    // Called for its exception: a failed job stops here, before its log is parsed.
    outcome.value();
    // If the limit passes, parsing uses the lines received so far and convertInPasses() reports a
    // missing measurement.
    if (pass.measuresLoudness)
        job->listener()->waitUntilDelivered(measurementDeliveryLimit);
    return LoudnessMeasurement::parsing(job->log());
}

} // namespace trelix
