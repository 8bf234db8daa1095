/*
 * Builds the parts of a player model in the order the header declares them, which matters because
 * later parts use earlier ones: the engine's setup takes the addresses of the clock and the
 * defaults, and both stream parts take the loader. Reordering the members would break this.
 */
#include "StandaloneModelParts.h"

#include "FixtureModelSetup.h"

namespace orvane::testing {

StandaloneModelParts::StandaloneModelParts(const FakeEngineFolder& engineFolder)
    : defaults(engineFolder.root.filePath(QStringLiteral("defaults.json"))),
      engine(Engine::create(engineFolder.engineSetup(&clock, &defaults))),
      library(engineFolder.root.filePath(QStringLiteral("Orvane")), clock),
      dash(DASHSynth::create(loader, {.startBudget =
                                          [] {
                                              return 3000000;
                                          }})),
      hls(HLSRewriter::create(loader, {.startBudget = [] {
                                  return 3000000;
                              }})) {}

PlayerModelSetup StandaloneModelParts::modelSetup() {
    return fixtureModelSetup(clock, defaults, *engine, *dash, *hls);
}

} // namespace orvane::testing
