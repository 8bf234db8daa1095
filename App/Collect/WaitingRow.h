// A queued download on the Offline page: why it waits (and, in orange, the
// space limit holding it back), with Cancel for the user's own requests and
// Skip for what a rule wants; both decline the video.
#pragma once

#include "Collect/OfflineRow.h"
#include "Downloads/Downloads.h"

class QPushButton;

namespace orvane {

class WaitingRow : public OfflineRow {
    Q_OBJECT
public:
    static QString detailText(const Downloads::Queued& queued);

    WaitingRow(const ViewEnvironment& env, const LibraryEntry& entry,
               const Downloads::Queued& queued, QWidget* parent = nullptr);

    void update(const LibraryEntry& entry, const Downloads::Queued& queued);
    QPushButton& button() const { return *button_; }

private:
    QPushButton* button_;
};

} // namespace orvane
