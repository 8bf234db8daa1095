/*
 * Shows a queued download as an offline row with its reason for waiting and one button that
 * cancels it. The constructor adds the button blank and lets update fill in the row, so first
 * display and later changes take the same path.
 */
#include "Collect/WaitingRow.h"

#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QPushButton>

namespace orvane {

// A reason "A" held by "B" reads "Waiting · A · B"; without a hold it ends after the reason.
QString WaitingRow::detailText(const Downloads::Queued& queued) {
    QString text = QStringLiteral("Waiting · ") + queued.reason;
    if (queued.held)
        text += QStringLiteral(" · ") + *queued.held;
    return text;
}

WaitingRow::WaitingRow(const ViewEnvironment& env, const LibraryEntry& entry,
                       const Downloads::Queued& queued, QWidget* parent)
    : OfflineRow(env, entry, parent),
      button_(addButton(QString(), QStringLiteral("offline-skip"))) {
    setObjectName(QStringLiteral("offline-waiting-") + entry.id);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (env_.downloads)
            env_.downloads->cancel(id());
    });
    update(entry, queued);
}

void WaitingRow::update(const LibraryEntry& entry, const Downloads::Queued& queued) {
    show(entry, detailText(queued), queued.held ? orange() : secondaryColor(palette()));
    // Only the wording depends on manual; a click makes the same cancel call either way.
    button_->setText(queued.manual ? QStringLiteral("Cancel") : QStringLiteral("Skip"));
    button_->setToolTip(queued.manual
                            ? QStringLiteral("Don't download it")
                            : QStringLiteral("Don't download it; the rules leave it alone from "
                                             "now on"));
}

} // namespace orvane
