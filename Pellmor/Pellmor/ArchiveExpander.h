// Expands an update archive (zip only) into a folder, confined to it: no
// absolute or ".." names, no writing through links, no hard links, devices or
// FIFOs, bounded sizes, depth and name lengths, and nothing created that
// others could write to. Nothing extracted is run or opened here.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace orvane::pellmor::ArchiveExpander {

struct Limits {
    std::int64_t totalBytes = 4LL * 1024 * 1024 * 1024;
    std::int64_t entries = 200000;
    int depth = 64;       // path components of one entry
    int nameBytes = 255;  // of one component
    int pathBytes = 1024; // of a whole entry name
};

enum class Expansion {
    expanded,
    unreadable, // not a zip, damaged, too large, too deep or a name not confined
    // An entry writable by group or others, or setuid, setgid or sticky: no
    // signed bundle carries one, so the archive is not what was signed.
    unsafeMode,
};

// Expands the whole archive into destination (created when missing). Modes
// are kept, less the group and other write bits. On a failure, what was
// written stays inside destination.
Expansion expand(const QString& archivePath, const QString& destination, Limits limits = {});

// The bytes the archive's entries announce, summed (what expanding it
// needs); none when the archive cannot be read.
std::optional<std::int64_t> expandedSize(const QString& archivePath);

} // namespace orvane::pellmor::ArchiveExpander
