// Whether a finished stream copy holds what it was asked for, looked at as a
// user would: a complete MP4 box sequence with a video track (and a sound
// track when one was mapped from its own input) that runs as long as
// expected. ffmpeg exits 0 when its input ends early or cannot be read
// through, so its exit status alone proves nothing.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace orvane {

struct RemuxExpectation {
    bool audio = false;             // a sound track was mapped from an input of its own
    std::optional<double> duration; // seconds of media asked for; none when nothing knows it
};

class RemuxCheck {
public:
    // How far a track may fall short of the expected length: the larger of
    // these.
    static constexpr double toleranceSeconds = 2;
    static constexpr double toleranceShare = 0.02;

    // The check itself; reads the file, so any thread but the window's.
    // A track longer than expected is fine: a copy cut at a clip's start
    // begins at the key frame before it.
    static bool holds(const QString& path, const RemuxExpectation& expected);
    // holds() on a worker.
    static QCoro::Task<bool> holdsAsync(QString path, RemuxExpectation expected);

    // The length a copy should have: the known duration, cut to the limit
    // when one is given; none when neither is known (not positive).
    static std::optional<double> expectedLength(std::optional<double> limit, double known);

    RemuxCheck() = delete;
};

} // namespace orvane
