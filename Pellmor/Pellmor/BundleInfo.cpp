/*
 * Forwards lookups in a bundle's Info.json to the platform's reader, and falls back to "0" when
 * the short version is absent or not text.
 */
#include "BundleInfo.h"

#include "Platform/Places/BundleInfo.h"

namespace orvane::pellmor::BundleInfo {

std::optional<json::Value> read(const QString& bundlePath) {
    return orvane::BundleInfo::read(bundlePath);
}

std::optional<QString> text(const QString& bundlePath, const char* key) {
    return orvane::BundleInfo::text(bundlePath, key);
}

QString shortVersionString(const QString& bundlePath) {
    return text(bundlePath, "shortVersion").value_or(QStringLiteral("0"));
}

} // namespace orvane::pellmor::BundleInfo
