/*
 * Reduces a video's download state to one value; the first match wins, so a failed video reads as
 * failed even if its entry still records a download.
 */
#include "DownloadPhase.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"

namespace orvane {

DownloadPhase downloadPhase(const QString& id, const Downloads* downloads, const Library& library) {
    if (downloads) {
        if (downloads->active().contains(id))
            return DownloadPhase::active;
        if (downloads->failed().contains(id))
            return DownloadPhase::failed;
        if (downloads->isWaiting(id))
            return DownloadPhase::waiting;
    }
    // Only the record counts here; the file on disk is not looked at.
    const auto found = library.entries().constFind(id);
    if (found != library.entries().constEnd() && found->download)
        return DownloadPhase::done;
    return DownloadPhase::none;
}

} // namespace orvane
