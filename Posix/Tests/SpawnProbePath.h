// Where the build put the spawn probe program, for the tests that run it.
#pragma once

#include <string>

namespace orvane::posix::testing {

inline const std::string spawnProbe = SPAWN_PROBE;

} // namespace orvane::posix::testing
