// Whether the running copy can replace itself where it lies.
#pragma once

#include <QString>
#include <optional>

namespace orvane::pellmor {

namespace RunLocation {
// True for a translocated copy or one on a read-only file system (a mounted
// image, a read-only share).
bool isUnsuitable(const QString& bundlePath);
} // namespace RunLocation

namespace InstallEligibility {

// Whether this process runs in a sandbox that keeps it from replacing files
// outside its own home: Flatpak or Snap.
bool isSandboxed();

// Why the bundle cannot update in place, or none when it can.
std::optional<QString> ineligibilityReason(const QString& appName, const QString& bundlePath,
                                           bool isSandboxed);

bool canUpdateInPlace(const QString& appName, const QString& bundlePath);

} // namespace InstallEligibility
} // namespace orvane::pellmor
