/*
 * Builds the path of a helper inside a given bundle and finds the running application's display
 * name from its bundle, with the process's name to fall back on.
 */
#include "UpdaterConfiguration.h"

#include "BundleInfo.h"
#include "Platform/Places/Places.h"

#include <cerrno>

namespace orvane::pellmor {

std::optional<QString> SwapStrategy::helperURL(const QString& bundlePath) const {
    if (!helper_)
        return std::nullopt;
    return bundlePath + QLatin1Char('/') + helper_->relativePath;
}

QString UpdaterConfiguration::mainBundleName() {
    const QString root = Places::bundleRoot();
    // An empty root skips both lookups.
    if (!root.isEmpty()) {
        if (auto name = BundleInfo::text(root, "displayName"))
            return *name;
        if (auto name = BundleInfo::text(root, "name"))
            return *name;
    }
    return QString::fromLocal8Bit(program_invocation_short_name);
}

} // namespace orvane::pellmor
