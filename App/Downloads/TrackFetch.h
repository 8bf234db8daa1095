// The byte-range fetch of a stream copy's DASH tracks: each chosen track
// (the video, and the sound when there is one) is indexed, then all are
// fetched side by side into one private folder, with the share fetched so
// far reported on a steady tick. The download job and portable copies fetch
// their tracks this way; what they make of the files is their own.
//
// Main thread only; only the byte-range fetches run on workers.
#pragma once

#include "Downloads/StreamChoice.h"
#include "Streams/DASHTrack.h"
#include "Trelix/Input.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvane {

class Clock;
class DASHSynth;

class TrackFetch {
public:
    struct Options {
        DASHSynth& dash;
        Clock& clock;
        std::optional<double> limit; // only the first seconds of each track
        int parallel = 1;            // ranges of one track in flight at once
        std::int64_t chunk = 0;      // bytes per range
        std::chrono::milliseconds tickInterval{250};
        // Ends the indexing and the fetches.
        std::stop_token stop;
        // Run after every suspension: throws when the fetch is no longer
        // wanted.
        std::function<void()> check;
        // On every tick: the share of all bytes fetched (0…1) and the
        // seconds since the fetch began (at least 0.1).
        std::function<void(double share, double elapsed)> progressed;
    };

    // The choice's tracks, video first. Throws noPlayableStream when a
    // track's id cannot name a file in the fetch folder.
    static std::vector<DASHTrack> tracks(const StreamChoice::DASHChoice& choice);

    // Fetches the tracks into folder (made fresh by the caller), each as
    // "<id>.mp4", and gives them as inputs in the same order. The first
    // failed fetch stops the others and is thrown once all have ended.
    static QCoro::Task<std::vector<trelix::Input>> fetch(std::vector<DASHTrack> tracks,
                                                         QString folder, Options options);

    TrackFetch() = delete;
};

} // namespace orvane
