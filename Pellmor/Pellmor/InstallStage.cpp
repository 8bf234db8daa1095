/*
 * Derives what a progress display needs from one install stage: a fraction for a bar and a line of
 * text. Both read the same byte counts and treat a missing, zero or negative total as unknown.
 */
#include "InstallStage.h"

#include "ByteCountFormat.h"
#include "PellmorStrings.h"

#include <algorithm>

namespace orvane::pellmor {

std::optional<double> InstallStage::fraction() const {
    if (kind != Kind::downloading || !total || *total <= 0)
        return std::nullopt;
    // Converted before dividing, as integer division would give 0 until the end: 3 of 4 bytes is
    // 0.75. Receiving 5 of an expected 4 is held at 1.0.
    return std::min(1.0, static_cast<double>(receivedBytes) / static_cast<double>(*total));
}

QString InstallStage::text() const {
    switch (kind) {
    case Kind::downloading:
        if (!total || *total < 1)
            return localizedFormat(
                "Downloading — %@",
                "Update progress when the total size is unknown. The argument is the amount "
                "downloaded so far, e.g. \"1.2 MB\".",
                {ByteCountFormat::file(receivedBytes)});
        // The received count is shown unclamped here, so it can exceed the total even while
        // fraction stays at 1.
        return localizedFormat(
            "Downloading — %@ of %@",
            "Update progress. The arguments are the amount downloaded so far "
            "and the total, e.g. \"1.2 MB of 5 MB\".",
            {ByteCountFormat::file(receivedBytes), ByteCountFormat::file(*total)});
    case Kind::verifying:
        return localized("Verifying the download…",
                         "Update progress, after the download and before the relaunch.");
    case Kind::relaunching:
        return localized("Relaunching…",
                         "Update progress, as the app quits to reopen as the new version.");
    }
    return {};
}

} // namespace orvane::pellmor
