// Starts a program with exactly the descriptors it is meant to have:
// descriptor 0 is /dev/null unless mapped, 1 and 2 are inherited unless
// mapped, and every other descriptor of the child is one named in the map.
// Signal handling and mask start at their defaults.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace linkwell {

struct SpawnPlan {
    std::string path;                     // the program, an absolute path
    std::vector<std::string> arguments;   // the whole vector, argument 0 first
    std::vector<std::string> environment; // NAME=value entries
    std::map<int, int> descriptors;       // child descriptor → descriptor of this process
    int parentDeathSignal = 0;            // sent to the child when the spawning thread ends
};

struct SpawnFailure : std::runtime_error {
    explicit SpawnFailure(int code);
    int code; // errno of the step that failed (exec's, for a missing program)
};

// Throws SpawnFailure when the child cannot be started, and
// std::invalid_argument for a plan that maps a negative descriptor.
pid_t spawnProcess(const SpawnPlan& plan);

// This process's environment as NAME=value entries.
std::vector<std::string> currentEnvironment();
// The same with name replaced or
// added (value given) or removed (value absent).
std::vector<std::string> environmentWith(const std::string& name, const std::string* value);

} // namespace linkwell
