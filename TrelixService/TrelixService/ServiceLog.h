// The service's log: the system log at its default level, messages named
// after type and method ("CinderjobProcess.cancel"), an event after "->",
// inner steps indented by two blanks and per-frame steps by four.
#pragma once

namespace trelix {

void serviceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace trelix
