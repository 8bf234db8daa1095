// A failed download on the Offline page: the error in orange, Try Again
// (forgets the failure, so the manager queues it again while wanted) and
// Cancel (declines it first, then forgets the failure: the row goes for
// good).
#pragma once

#include "Collect/OfflineRow.h"

namespace orvane {

class FailedRow : public OfflineRow {
    Q_OBJECT
public:
    FailedRow(const ViewEnvironment& env, const LibraryEntry& entry, const QString& message,
              QWidget* parent = nullptr);

    void update(const LibraryEntry& entry, const QString& message);
};

} // namespace orvane
