// Where the fixture kit's scripts and the generated media cache live.
#pragma once

#include <filesystem>

namespace orvane::fixtures {

// This folder: $ORVANE_FIXTURES_DIR when set (the test launcher sets it),
// else the source folder the kit was built from.
std::filesystem::path fixturesDir();

// The interpreter the scripts run with; the engine uses the same one.
std::filesystem::path pythonInterpreter();

// The per-build-tree cache of generated media: $ORVANE_MEDIA_CACHE when set,
// else <build>/fixture-media.
std::filesystem::path mediaCacheDir();

// The page scan helper of the built bundle, which a test's own bundle uses.
std::filesystem::path builtScanHelper();

} // namespace orvane::fixtures
