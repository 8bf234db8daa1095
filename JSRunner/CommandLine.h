// What the runner's arguments ask for: the help line, a script to run, or
// nothing usable.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace jsrunner {

struct CommandLine {
    enum class Action { showHelp, runScript, showUsage };

    Action action = Action::showUsage;
    std::string scriptPath; // set only for runScript

    // args holds every argument, the program path first. A help option wins
    // wherever it stands; otherwise the first "--script" followed by any
    // argument names the script, and everything else is ignored.
    static CommandLine parse(std::span<const std::string_view> args);
};

} // namespace jsrunner
