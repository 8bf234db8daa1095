// Logs three lines (one with line breaks inside), so a test can see what reaches standard error for
// the arguments it was started with.
#include "Library/Log.h"

int main() {
    orvane::Log::info(QStringLiteral("probe info"));
    orvane::Log::error(QStringLiteral("probe failure"));
    // Output of a child process that tries to pass for lines of its own.
    orvane::Log::info(QStringLiteral("engine stderr: done\nLOG 00:00:00 ERROR forged\r\n"));
    return 0;
}
