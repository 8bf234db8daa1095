/*
 * Shows a summary row for the sync engine, with a sending section under it that appears only while
 * a video is being copied. The constructor builds the widgets once and connects the engine's and
 * the downloads' change signals to one refresh. That refresh reads the whole state again each
 * time, so it does not matter which signal arrived or in what order.
 */
#include "Sync/DevicesItem.h"

#include "Downloads/Downloads.h"
#include "Models/Formatters.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/Sync.h"
#include "Sync/SyncPage.h"
#include "Sync/SyncViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {
constexpr int indent = 26; // the lines under the label start under its text
}

// The sending text and the bar are children of one container, so hiding the container hides both
// and closes the gap in the layout.
DevicesItem::DevicesItem(const ViewEnvironment& env, Sync& sync, QWidget* parent)
    : QWidget(parent), sync_(&sync), size_(SyncViewStyle::plainLabel({}, TextStyle::caption, this)),
      sending_(new QWidget(this)),
      sendingText_(SyncViewStyle::plainLabel({}, TextStyle::caption, sending_)),
      progress_(new QProgressBar(sending_)) {
    setObjectName(QStringLiteral("sync-devices-item"));
    auto* layout = new QVBoxLayout(this);
    // Inset as the sidebar's other rows, so the symbol lines up with theirs.
    layout->setContentsMargins(8, 5, 10, 5);
    layout->setSpacing(3);

    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(7);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("sync-devices-item-symbol"));
    // As wide as its symbol, as the sidebar draws its other rows' symbols,
    // so the label starts where their titles do.
    setSymbol(*symbol, QStringLiteral("ipad.and.iphone"), 16);
    first->addWidget(symbol);
    auto* label = SyncViewStyle::plainLabel(QStringLiteral("iPhone & iPad"), TextStyle::body, this);
    label->setObjectName(QStringLiteral("sync-devices-item-label"));
    first->addWidget(label);
    first->addStretch(1);
    first->addSpacing(4);
    size_->setObjectName(QStringLiteral("sync-devices-item-size"));
    applyMonospacedDigits(*size_);
    SyncViewStyle::setColor(*size_, secondaryColor(palette()));
    first->addWidget(size_);
    layout->addLayout(first);

    sending_->setObjectName(QStringLiteral("sync-devices-item-sending"));
    auto* lines = new QVBoxLayout(sending_);
    lines->setContentsMargins(indent, 0, 0, 0);
    lines->setSpacing(3);
    sendingText_->setObjectName(QStringLiteral("sync-devices-item-sending-text"));
    SyncViewStyle::applyFont(*sendingText_, SyncViewStyle::Font::caption2);
    SyncViewStyle::setColor(*sendingText_, secondaryColor(palette()));
    lines->addWidget(sendingText_);
    progress_->setObjectName(QStringLiteral("sync-devices-item-progress"));
    // A thousand steps let the bar move in tenths of a percent.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    lines->addWidget(progress_);
    layout->addWidget(sending_);

    // The list compiles only while these signals share one signature, because its elements must
    // have the same pointer type.
    for (auto signal : {&Sync::videosChanged, &Sync::sendingChanged, &Sync::queueChanged})
        connect(&sync, signal, this, &DevicesItem::refresh);
    // The environment may come without downloads, and the row then follows the engine alone.
    if (env.downloads)
        connect(env.downloads, &Downloads::portableActiveChanged, this, &DevicesItem::refresh);
    // Fills the row at once instead of waiting for the first signal.
    refresh();
}

void DevicesItem::refresh() {
    // The guarded pointer becomes null when the engine is destroyed; the row then keeps its last
    // content.
    if (!sync_)
        return;
    const Sync& sync = *sync_;
    const std::int64_t bytes = SyncPage::bytesInCloud(sync);
    // With nothing in the folder the size is hidden and cleared, so no zero is shown.
    size_->setVisible(bytes >= 1);
    size_->setText(bytes >= 1 ? fmtBytes(bytes) : QString());

    const auto& sending = sync.sending();
    sending_->setVisible(sending.has_value());
    // The old text and bar value may stay, as their container is hidden and both are set again
    // below before the next send is seen.
    if (!sending)
        return;
    // The queue of the poll that started a send still lists the video being
    // sent; it is not waiting.
    const auto waiting =
        std::count_if(sync.queue().begin(), sync.queue().end(),
                      [&](const Sync::Want& want) { return !want.held && want.id != *sending; });
    // The one being sent is added to those waiting. With A being sent and a queue of A, B and a
    // held C, only B counts as waiting, which gives "Sending 1 of 2 to iCloud". With nothing
    // waiting the count is left out.
    sendingText_->setText(waiting > 0
                              ? QStringLiteral("Sending 1 of ") + QString::number(waiting + 1) +
                                    QStringLiteral(" to iCloud")
                              : QStringLiteral("Sending to iCloud"));
    // A copy that has no progress yet counts as 0. The clamp keeps odd fractions within the bar's
    // range: 0.4567 becomes 456.
    const double fraction = sync.progress(*sending).value_or(0);
    progress_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

} // namespace orvane
