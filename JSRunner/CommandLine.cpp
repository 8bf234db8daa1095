#include "CommandLine.h"

#include <algorithm>

namespace jsrunner {

CommandLine CommandLine::parse(std::span<const std::string_view> args) {
    const bool wantsHelp = std::any_of(args.begin(), args.end(), [](std::string_view arg) {
        return arg == "--help" || arg == "-h";
    });
    if (wantsHelp) {
        return {Action::showHelp, {}};
    }
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--script") {
            // The next argument is the path whatever it holds, even another option.
            return {Action::runScript, std::string(args[i + 1])};
        }
    }
    return {Action::showUsage, {}};
}

} // namespace jsrunner
