/*
 * Forwards printf-style messages to the system log at notice level through vsyslog.
 */
#include "TrelixService/ServiceLog.h"

#include <cstdarg>
#include <syslog.h>

namespace trelix {

void serviceLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ::vsyslog(LOG_NOTICE, format, arguments);
    va_end(arguments);
}

} // namespace trelix
