// Environments handed to children as exact lists of NAME=value entries, so a
// child sees what its starter chose and nothing by accident.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::posix {

// This process's environment as NAME=value entries, in its order.
std::vector<std::string> currentEnvironment();

// entries without any entry for name, followed by name=value when value is
// given: the variable replaced, added or (value absent) removed.
std::vector<std::string> environmentWith(std::vector<std::string> entries, std::string_view name,
                                         const std::string* value);
// The same, applied to this process's environment.
std::vector<std::string> environmentWith(const std::string& name, const std::string* value);

} // namespace orvane::posix
