#include "Shell/UpdateGate.h"

#include "Pellmor/BundleInfo.h"
#include "Platform/Places/Places.h"

namespace orvane {

bool UpdateGate::enabledFor(const QString& bundleIdentifier, const QStringList& arguments,
                            const EnvironmentLookup& env) {
    return bundleIdentifier == QLatin1String(releaseIdentifier) &&
           !startRequests::selfTestURL(arguments) && !startRequests::uiTourDir(arguments, env);
}

QString UpdateGate::bundleIdentifier() {
    const QString root = Places::bundleRoot();
    if (root.isEmpty())
        return {};
    return pellmor::BundleInfo::text(root, "identifier").value_or(QString());
}

} // namespace orvane
