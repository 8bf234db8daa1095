// Where one video stands with its offline copy, as the views that show a
// download state key their changes: running first, then failed, waiting
// and downloaded.
#pragma once

#include <QString>

namespace orvane {

class Downloads;
class Library;

enum class DownloadPhase { none, waiting, active, failed, done };

// Only reads; without a download manager only the library's record counts.
DownloadPhase downloadPhase(const QString& id, const Downloads* downloads, const Library& library);

} // namespace orvane
