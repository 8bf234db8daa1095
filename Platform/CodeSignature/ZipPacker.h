// Packs a folder into a zip archive with its modes and symbolic links, the
// form in which a signed bundle is published for the updater.
#pragma once

#include <QString>

namespace orvane::ZipPacker {

// Writes zipPath (replacing it) holding folder under its own name as the one
// top-level entry. Throws std::runtime_error.
void pack(const QString& folder, const QString& zipPath);

} // namespace orvane::ZipPacker
