/*
 * Shows a failed download's message and hands its two buttons to the download manager; without a
 * manager they do nothing. The constructor ends with update, which later replaces the entry and
 * message in place.
 */
#include "Collect/FailedRow.h"

#include "Downloads/Downloads.h"
#include "Shell/ViewEnvironment.h"

#include <QPushButton>

namespace orvane {

FailedRow::FailedRow(const ViewEnvironment& env, const LibraryEntry& entry, const QString& message,
                     QWidget* parent)
    : OfflineRow(env, entry, parent) {
    setObjectName(QStringLiteral("offline-failed-") + entry.id);
    QPushButton* retry = addButton(QStringLiteral("Try Again"), QStringLiteral("offline-retry"));
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QStringLiteral("offline-cancel"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (env_.downloads)
            env_.downloads->retry(id());
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (!env_.downloads)
            return;
        // Copied first: the row may go while the failure is forgotten.
        const QString video = id();
        Downloads* downloads = env_.downloads;
        // Cancel has to come before retry: forgetting the failure of a video that is still wanted
        // would let it be queued again.
        downloads->cancel(video);
        downloads->retry(video);
    });
    update(entry, message);
}

void FailedRow::update(const LibraryEntry& entry, const QString& message) {
    show(entry, QStringLiteral("Failed · ") + message, orange());
}

} // namespace orvane
