// A running download on the Offline page: how far it is, in which quality
// and, when the job reports a speed, about how long is left; a progress bar
// and Cancel. The bar runs on smoothly between the manager's reports.
#pragma once

#include "Collect/OfflineRow.h"
#include "Downloads/Downloads.h"

#include <memory>

class QProgressBar;

namespace orvane {

class ProgressGlide;

class ActiveRow : public OfflineRow {
    Q_OBJECT
public:
    // "42% · 1080p · about 3m left"; the time left only for a finite speed
    // above 0.
    static QString detailText(const LibraryEntry& entry, const Downloads::Active& active);
    static QString qualityName(DownloadQuality quality);

    ActiveRow(const ViewEnvironment& env, const LibraryEntry& entry,
              const Downloads::Active& active, QWidget* parent = nullptr);
    ~ActiveRow() override;

    void update(const LibraryEntry& entry, const Downloads::Active& active);
    QProgressBar& progress() const { return *progress_; }
    const ProgressGlide& progressGlide() const { return *glide_; }

private:
    QProgressBar* progress_;
    std::unique_ptr<ProgressGlide> glide_;
    bool shown_ = false; // the first fraction is simply there
};

} // namespace orvane
