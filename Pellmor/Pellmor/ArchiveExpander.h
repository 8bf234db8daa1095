// Expands an update archive (zip only) into a folder, confined to it: no
// absolute or ".." names, no writing through links, no hard links, devices,
// FIFOs or setuid/setgid/sticky bits, and bounded sizes. Nothing extracted is
// run or opened here.
#pragma once

#include <QString>
#include <cstdint>

namespace orvane::pellmor::ArchiveExpander {

struct Limits {
    std::int64_t totalBytes = 4LL * 1024 * 1024 * 1024;
    std::int64_t entries = 200000;
};

// True when the whole archive was expanded into destination (created when
// missing). On false, what was written stays inside destination.
bool expand(const QString& archivePath, const QString& destination, Limits limits = {});

} // namespace orvane::pellmor::ArchiveExpander
