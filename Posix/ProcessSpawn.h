// Starts a program with exactly the descriptors it is meant to have:
// descriptor 0 is /dev/null unless mapped, 1 and 2 are inherited unless
// mapped, and every other descriptor of the child is one named in the map.
// The environment is exactly the plan's; signal handling and mask start at
// their defaults; a sandbox, when the plan has one, is in force from the
// program's first instruction.
#pragma once

#include "Posix/Sandbox.h"

#include <map>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::posix {

struct SpawnPlan {
    std::string path;                     // the program, an absolute path (no PATH search)
    std::vector<std::string> arguments;   // the whole vector, argument 0 first
    std::vector<std::string> environment; // NAME=value entries, the child's whole environment
    std::map<int, int> descriptors;       // child descriptor → descriptor of this process
    // Sent to the child when the thread that spawned it ends (PR_SET_PDEATHSIG);
    // 0 for none. Spawn from a thread that lives as long as the process
    // (SpawnThread) for the signal to mean the process's end.
    int parentDeathSignal = 0;
    // Entered by the child before it execs (see Sandbox::enter); the program
    // itself then needs execute rights under it. Best effort: a child whose
    // domain cannot be entered runs without it.
    const Sandbox* sandbox = nullptr;
};

struct SpawnFailure : std::runtime_error {
    explicit SpawnFailure(int code);
    int code; // errno of the step that failed (exec's, for a missing program)
};

// Forks and execs on the calling thread and returns once the program runs.
// Throws SpawnFailure when the child cannot be started, and
// std::invalid_argument for a plan that maps a negative descriptor.
pid_t spawnProcess(const SpawnPlan& plan);

// The descriptors of this process numbered lowest or above that are not
// close-on-exec: those a plain exec would pass on, in increasing order.
std::vector<int> inheritableDescriptors(int lowest);

} // namespace orvane::posix
