// The task's only log output: driver text it could not parse, sent to the
// system log (never to standard error, which carries frames).
#pragma once

#include <functional>
#include <string_view>

namespace cinderjob::TaskLog {

void error(std::string_view message);
void debug(std::string_view message);

// Replaces the system log as destination (tests); an empty sink restores it.
using Sink = std::function<void(int priority, std::string_view message)>;
void setSink(Sink sink);

} // namespace cinderjob::TaskLog
