// A bundle's identity as its Info.json at the bundle root states it, in the
// updater's words; read through the one reader (Platform/Places/BundleInfo).
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <optional>

namespace orvane::pellmor::BundleInfo {

// The bundle's Info.json as an object; none when it is missing or unreadable.
std::optional<json::Value> read(const QString& bundlePath);

// A text value of Info.json; none when absent or not text.
std::optional<QString> text(const QString& bundlePath, const char* key);

// "shortVersion" when it is text, else "0".
QString shortVersionString(const QString& bundlePath);

} // namespace orvane::pellmor::BundleInfo
