// A bundle's identity as its Info.json at the bundle root states it: the
// one reader of that file (the About panel, the settings' version, the
// diagnostics, the update gate and the updater all ask here).
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <optional>

namespace orvane::BundleInfo {

// The bundle's Info.json as an object; none when it is missing, not a
// regular file, larger than it can be, or not a JSON object.
std::optional<json::Value> read(const QString& bundlePath);

// A text value of Info.json; none when absent or not text.
std::optional<QString> text(const QString& bundlePath, const char* key);

// The same for the running bundle (Places::bundleRoot()).
std::optional<QString> text(const char* key);

} // namespace orvane::BundleInfo
