/*
 * Turns the bundle identifier, the arguments and an environment lookup into one yes or no; an
 * unknown identifier becomes an empty string, which fails the match.
 */
#include "Shell/UpdateGate.h"

#include "Platform/Places/BundleInfo.h"

namespace orvane {

bool UpdateGate::enabledFor(const QString& bundleIdentifier, const QStringList& arguments,
                            const EnvironmentLookup& env) {
    return bundleIdentifier == QLatin1String(releaseIdentifier) &&
           !startRequests::selfTestURL(arguments) && !startRequests::uiTourDir(arguments, env);
}

QString UpdateGate::bundleIdentifier() {
    return BundleInfo::text("identifier").value_or(QString());
}

} // namespace orvane
