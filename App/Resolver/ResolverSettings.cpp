/*
 * Answers the forced-DASH switch; an environment value other than "1", even "0", defers to the
 * stored boolean.
 */
#include "Resolver/ResolverSettings.h"

#include "Platform/Defaults/Defaults.h"

#include <QByteArray>

namespace orvane {

bool ResolverSettings::forceDASH() {
    if (qgetenv("ORVANE_FORCE_DASH") == "1")
        return true;
    return Defaults::standard().get<bool>(QStringLiteral("forceDASH"), false);
}

} // namespace orvane
