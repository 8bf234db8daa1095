// A running download on the Offline page: how far it is, in which quality
// and, when the job reports a speed, about how long is left; a progress bar
// and Cancel.
#pragma once

#include "Collect/OfflineRow.h"
#include "Downloads/Downloads.h"

class QProgressBar;

namespace orvane {

class ActiveRow : public OfflineRow {
    Q_OBJECT
public:
    // "42% · 1080p · about 3m left"; the time left only for a finite speed
    // above 0.
    static QString detailText(const LibraryEntry& entry, const Downloads::Active& active);
    static QString qualityName(DownloadQuality quality);

    ActiveRow(const ViewEnvironment& env, const LibraryEntry& entry,
              const Downloads::Active& active, QWidget* parent = nullptr);

    void update(const LibraryEntry& entry, const Downloads::Active& active);
    QProgressBar& progress() const { return *progress_; }

private:
    QProgressBar* progress_;
};

} // namespace orvane
