// Loading a script file as the UTF-16 text the script engine evaluates.
#pragma once

#include <optional>
#include <string>

namespace jsrunner {

// The whole file at path, decoded from UTF-8; nothing when the file cannot be
// opened or read (a directory included) or is not valid UTF-8.
std::optional<std::u16string> loadScriptSource(const std::string& path);

} // namespace jsrunner
