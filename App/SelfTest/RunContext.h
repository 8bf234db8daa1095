// What the self-test run's check groups share: the models they drive, the
// clock their waits and pauses use, the line printer with its failure count,
// and the values the run keeps from one group to the next.
#pragma once

#include "Models/VideoMeta.h"
#include "Platform/Core/Date.h"
#include "SelfTest/CheckReporter.h"

#include <utility>

namespace orvane {

class Clock;
class DASHSynth;
class Engine;
class HLSRewriter;
class PlayerModel;
class PreviewImages;

struct RunContext {
    RunContext(PlayerModel& model_, Engine& engine_, Clock& clock_, CheckReporter& reporter_,
               SelfTest::Check check_)
        : model(model_), engine(engine_), clock(clock_), reporter(reporter_),
          check(std::move(check_)) {}

    PlayerModel& model;
    Engine& engine;
    Clock& clock;
    CheckReporter& reporter;
    SelfTest::Check check;

    // Taken right before the run's link is opened: time to play counts
    // from it.
    Date start;
    // The loaded video as it resolved; its id is the run's video id.
    VideoMeta video;
    // Where playback was when it had started.
    double playbackStart = 0;

    // The stream adapters and preview pictures the model plays through; the
    // process's own when none.
    const DASHSynth* dash = nullptr;
    const HLSRewriter* hls = nullptr;
    PreviewImages* previews = nullptr;
};

} // namespace orvane
