// The player model's setup that the workbenches and screenshot tools share:
// their own clock, defaults, engine and stream parts, and no skip segments,
// so that nothing asks the skip-segment service.
#pragma once

#include "Player/PlayerModel.h"

namespace orvane::testing {

inline PlayerModelSetup fixtureModelSetup(Clock& clock, Defaults& defaults, Engine& engine,
                                          DASHSynth& dash, HLSRewriter& hls) {
    PlayerModelSetup setup;
    setup.clock = &clock;
    setup.defaults = &defaults;
    setup.engine = &engine;
    setup.dash = &dash;
    setup.hls = &hls;
    setup.skipSegments = [](QString) -> QCoro::Task<std::vector<SkipSegment>> {
        co_return {};
    };
    return setup;
}

} // namespace orvane::testing
