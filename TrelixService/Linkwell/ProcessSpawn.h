// Linkwell starts services with the programs' one process spawner.
#pragma once

#include "Posix/Environment.h"
#include "Posix/ProcessSpawn.h"

namespace linkwell {

using orvane::posix::currentEnvironment;
using orvane::posix::environmentWith;
using orvane::posix::SpawnFailure;
using orvane::posix::SpawnPlan;
using orvane::posix::spawnProcess;

} // namespace linkwell
