/*
 * Walks the arguments once, carrying at most one pending descriptor from an "-fd" pair to the next
 * "fd:", so {"-fd", "3", "-i", "fd:"} becomes {"-i", "file:/dev/fd/3"}.
 */
#include "Cinderjob/FileDescriptorArguments.h"

#include <algorithm>

namespace cinderjob {
namespace {

// At most nine digits, so an accepted number fits a 32-bit int.
bool isDescriptorNumber(const std::string& text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::vector<std::string>>
rewriteFileDescriptorArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> rewritten;
    rewritten.reserve(arguments.size());
    std::optional<std::string> pending;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "-fd") {
            if (i + 1 >= arguments.size() || !isDescriptorNumber(arguments[i + 1])) {
                return std::nullopt;
            }
            pending = arguments[++i];
        } else if (argument == "fd:" && pending) {
            rewritten.push_back("file:/dev/fd/" + *pending);
            // A descriptor serves one "fd:"; another "fd:" without its own "-fd" passes through
            // unchanged.
            pending.reset();
        } else {
            rewritten.push_back(argument);
        }
    }
    return rewritten;
}

} // namespace cinderjob
