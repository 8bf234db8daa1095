// What a player model needs, for a tool's main that builds one by hand: a
// virtual clock, defaults, the fake engine and a library, all in the fake
// engine's folder, and the stream parts.
#pragma once

#include "FakeEngineFolder.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <memory>

namespace orvane::testing {

struct StandaloneModelParts {
    explicit StandaloneModelParts(const FakeEngineFolder& engineFolder);

    // The model's setup over these parts, without skip segments.
    PlayerModelSetup modelSetup();

    VirtualClock clock;
    Defaults defaults;
    std::shared_ptr<Engine> engine;
    Library library;
    ResourceLoader loader;
    std::shared_ptr<DASHSynth> dash;
    std::shared_ptr<HLSRewriter> hls;
};

} // namespace orvane::testing
