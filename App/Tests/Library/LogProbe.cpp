// Logs two lines, so a test can see what reaches standard error for the
// arguments it was started with.
#include "Library/Log.h"

int main() {
    orvane::Log::info(QStringLiteral("probe info"));
    orvane::Log::error(QStringLiteral("probe failure"));
    return 0;
}
