/*
 * Copies the process environment into owned strings and edits such lists by name; the shorter
 * overload passes a fresh copy to the longer one, so environ itself stays unchanged.
 */
#include "Posix/Environment.h"

#include <algorithm>

extern char** environ;

namespace orvane::posix {

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry)
        result.emplace_back(*entry);
    return result;
}

std::vector<std::string> environmentWith(std::vector<std::string> entries, std::string_view name,
                                         const std::string* value) {
    std::string prefix(name);
    // The '=' keeps a name from matching a longer one: PATH= removes PATH=/bin but leaves
    // PATHEXT=x.
    prefix += '=';
    std::erase_if(entries, [&prefix](const std::string& entry) {
        return std::string_view(entry).substr(0, prefix.size()) == prefix;
    });
    if (value)
        entries.push_back(prefix + *value);
    return entries;
}

std::vector<std::string> environmentWith(const std::string& name, const std::string* value) {
    return environmentWith(currentEnvironment(), name, value);
}

} // namespace orvane::posix
