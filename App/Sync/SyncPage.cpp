/*
 * Builds the iPhone & iPad page once and then keeps it in step with the engine. The constructor
 * creates the header, usage bar, device strip, boxes and rules, and ties four of the engine's
 * signals to refresh(), which also runs once at the end of construction. refresh() reads the
 * engine's current state afresh, puts the set-up help in or takes it out, and has the header,
 * usage and device parts redraw themselves. The engine is held through a guarded pointer, so the
 * entry points that can run late check it first, while the refresh helpers rely on refresh()
 * having done so.
 */
#include "Sync/SyncPage.h"

#include "Models/Formatters.h"
#include "Shell/Counted.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/DeviceCard.h"
#include "Sync/InCloudBox.h"
#include "Sync/SendingBox.h"
#include "Sync/Sync.h"
#include "Sync/SyncRulesView.h"
#include "Sync/SyncSetupView.h"

#include <QFileDialog>
#include "Sync/SyncViewStyle.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

std::int64_t SyncPage::bytesInCloud(const Sync& sync) {
    std::int64_t total = 0;
    for (const sync::SyncVideo& video : sync.videos())
        total += video.bytes;
    return total;
}

// Gigabytes are decimal here: a limit of 50 becomes 50,000,000,000 bytes. The result is never
// negative, and 0 means that there is no usable limit.
std::int64_t SyncPage::limitBytes(const Sync& sync) {
    const double bytes = sync.saved().rules.limitGB * 1e9;
    // Written as a negated comparison so that a NaN limit also ends here, since every comparison
    // with NaN is false.
    if (!(bytes > 0))
        return 0;
    // Converting a double outside the range of int64 is undefined. The largest int64 is about
    // 9.223e18, so anything from 9.2e18 up, infinity included, is pinned to the maximum before the
    // cast.
    if (bytes >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

// The order in which parts are added to column_ matters later: the header must stay at index 0,
// because refresh() inserts the set-up help at index 1, directly below it.
SyncPage::SyncPage(const ViewEnvironment& env, Sync& sync, QString home, QWidget* parent)
    : QScrollArea(parent), env_(env), sync_(&sync), home_(std::move(home)) {
    setObjectName(QStringLiteral("sync-page"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The scroll indicator shows where there is something to scroll to, as
    // every other view's does.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(content);
    column->setObjectName(QStringLiteral("sync-column"));
    column->setMaximumWidth(columnWidth);
    // The column takes the width up to its limit; the rest stays empty on
    // the right.
    outer->addWidget(column, 1);
    outer->addStretch(0);
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(22);

    // Header.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title =
        SyncViewStyle::plainLabel(QStringLiteral("iPhone & iPad"), TextStyle::body, column);
    title->setObjectName(QStringLiteral("sync-title"));
    SyncViewStyle::applyFont(*title, SyncViewStyle::Font::largeTitle);
    titles->addWidget(title);
    subtitle_ = SyncViewStyle::plainLabel({}, TextStyle::body, column);
    subtitle_->setObjectName(QStringLiteral("sync-subtitle"));
    SyncViewStyle::setColor(*subtitle_, secondaryColor(palette()));
    titles->addWidget(subtitle_);
    header->addLayout(titles);
    header->addStretch(1);
    showInFolder_ = new QPushButton(QStringLiteral("Show in Folder"), column);
    showInFolder_->setObjectName(QStringLiteral("sync-show-in-folder"));
    showInFolder_->setAutoDefault(false);
    // The page may outlive the engine and the environment may have no way to reveal a file, so
    // both are checked at the time of the click.
    connect(showInFolder_, &QPushButton::clicked, this, [this] {
        if (sync_ && env_.revealFile)
            env_.revealFile(QString::fromStdString(sync_->folder().videos().string()));
    });
    header->addWidget(showInFolder_, 0, Qt::AlignVCenter);
    column_->addLayout(header);

    // Usage.
    usage_ = new QWidget(column);
    usage_->setObjectName(QStringLiteral("sync-usage"));
    auto* usageLayout = new QVBoxLayout(usage_);
    usageLayout->setContentsMargins(0, 0, 0, 0);
    usageLayout->setSpacing(6);
    usageBar_ = new QProgressBar(usage_);
    usageBar_->setObjectName(QStringLiteral("sync-usage-bar"));
    // The bar counts in thousandths of the limit, which refreshUsage() fills in.
    usageBar_->setRange(0, 1000);
    usageBar_->setTextVisible(false);
    usageBar_->setFixedHeight(6);
    usageLayout->addWidget(usageBar_);
    usageText_ = SyncViewStyle::plainLabel({}, TextStyle::caption, usage_);
    usageText_->setObjectName(QStringLiteral("sync-usage-text"));
    SyncViewStyle::setColor(*usageText_, secondaryColor(palette()));
    usageLayout->addWidget(usageText_);
    column_->addWidget(usage_);

    devices_ = new QWidget(column);
    devices_->setObjectName(QStringLiteral("sync-devices"));
    devicesLayout_ = new QHBoxLayout(devices_);
    devicesLayout_->setContentsMargins(0, 0, 0, 0);
    devicesLayout_->setSpacing(10);
    // The stretch stays behind the cards and pushes them to the left. refreshDevices() inserts at
    // indexes counted from 0, so the cards always land in front of it.
    devicesLayout_->addStretch(1);
    column_->addWidget(devices_);

    sending_ = new SendingBox(env, sync, column);
    column_->addWidget(sending_);
    inCloud_ = new InCloudBox(env, sync, column);
    column_->addWidget(inCloud_);
    rules_ = new SyncRulesView(env, sync, SyncRulesView::defaultLimits, column);
    column_->addWidget(rules_);
    column_->addStretch(1);
    setWidget(content);

    // All four signals lead to the same full refresh, so no handler has to know which part of the
    // page a change touches.
    for (auto signal : {&Sync::availableChanged, &Sync::videosChanged, &Sync::devicesChanged,
                        &Sync::savedChanged})
        connect(&sync, signal, this, &SyncPage::refresh);
    refresh();
}

void SyncPage::chooseFolder() {
    // A sheet of the window, not a second event loop.
    auto* dialog = new QFileDialog(this, QString::fromUtf8(SyncSetupView::chooseText));
    dialog->setObjectName(QStringLiteral("sync-folder-chooser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choice arrives long after this method has returned, so the engine is checked again here.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (sync_ && !path.isEmpty())
            sync_->chooseFolder(path);
    });
    dialog->open();
}

// Safe to call repeatedly: the set-up help is made only when the folder is unavailable and no help
// exists yet, and taken away as soon as the folder is there.
void SyncPage::refresh() {
    if (!sync_)
        return;
    const bool available = sync_->available();
    refreshHeader();
    if (available) {
        // Deleting the widget also takes it out of the layout and clears the guarded pointer, so
        // the next time the folder is missing a new one is made. With no help showing this deletes
        // null, which does nothing.
        delete setup_.data();
        sending_->refresh();
    } else if (!setup_) {
        // Made afresh each time the folder goes missing, so its check of the
        // iCloud Drive folder is current.
        setup_ = new SyncSetupView(home_, usage_->parentWidget());
        connect(setup_, &SyncSetupView::chooseFolder, this, &SyncPage::chooseFolder);
        column_->insertWidget(1, setup_);
    }
    usage_->setVisible(available);
    inCloud_->setVisible(available);
    // This page only ever hides the Sending box. While the folder is available, its visibility is
    // left to the box's own refresh above.
    if (!available)
        sending_->setVisible(false);
    refreshUsage();
    refreshDevices();
}

void SyncPage::refreshHeader() {
    const Sync& sync = *sync_;
    showInFolder_->setVisible(sync.available());
    const auto& videos = sync.videos();
    QString text;
    if (videos.empty()) {
        text = QStringLiteral("Nothing sent yet · through the sync folder");
    } else {
        text = fmtBytes(bytesInCloud(sync)) + QStringLiteral(" · ") +
               counted(static_cast<qint64>(videos.size()), QStringLiteral("video"),
                       QStringLiteral("videos")) +
               QStringLiteral(" · through the sync folder");
    }
    subtitle_->setText(text);
}

// With 20 GB in the folder and a limit of 50 GB the fraction is 0.4 and the bar stands at 400 of
// 1000. Above the limit the fraction is held at 1. The divisor is at least 1, so a limit of 0 does
// not divide by zero: a single byte then fills the bar.
void SyncPage::refreshUsage() {
    const Sync& sync = *sync_;
    const std::int64_t bytes = bytesInCloud(sync);
    const std::int64_t limit = limitBytes(sync);
    const double fraction =
        std::min(1.0, static_cast<double>(bytes) / std::max(static_cast<double>(limit), 1.0));
    usageBar_->setValue(static_cast<int>(fraction * 1000));
    // Use exactly at the limit does not count as over it.
    const bool over = limit < bytes;
    usageBar_->setProperty("tint", over ? QStringLiteral("orange") : QStringLiteral("accent"));
    QPalette palette = usageBar_->palette();
    // The normal colour comes from the page's palette, not the bar's: the bar's own may still hold
    // the orange of an earlier refresh, and the bar would then never change back.
    palette.setColor(QPalette::Highlight,
                     over ? SyncViewStyle::orange() : this->palette().color(QPalette::Highlight));
    usageBar_->setPalette(palette);
    const double limitGB = sync.saved().rules.limitGB;
    // Fractions are cut off, so 50.9 reads as 50. NaN and infinity have no whole number to convert
    // to and read as 0.
    const QString whole = std::isfinite(limitGB)
                              ? QString::number(static_cast<long long>(std::trunc(limitGB)))
                              : QStringLiteral("0");
    usageText_->setText((bytes < 1 ? QStringLiteral("Nothing") : fmtBytes(bytes)) +
                        QStringLiteral(" of your ") + whole +
                        QStringLiteral(" GB limit · the sync folder ▸ Orvane"));
}

// Brings the cards in line with the engine's devices by id: cards of vanished devices go, new
// devices get one, and the others keep their widget and only receive new data.
void SyncPage::refreshDevices() {
    const Sync& sync = *sync_;
    const auto& devices = sync.devices();
    devices_->setVisible(sync.available() && !devices.empty());
    for (auto it = cards_.begin(); it != cards_.end();) {
        const bool kept = std::any_of(devices.begin(), devices.end(),
                                      [&](const sync::SyncDevice& d) { return d.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // Deleting the card also removes it from devicesLayout_. The iterator goes on from what
        // erase returns, as the erased one is no longer valid.
        delete it->second;
        it = cards_.erase(it);
    }
    int index = 0;
    for (const sync::SyncDevice& device : devices) {
        // The null is only a placeholder: a known id keeps its card, and a new one gets its card
        // on the next lines, before the pointer is used.
        auto [at, added] = cards_.try_emplace(device.id, nullptr);
        if (added)
            at->second = new DeviceCard(env_.clock, devices_);
        at->second->setDevice(device);
        // A new card has index -1 and so is always inserted. If cards A, B must become B, A, then
        // B moves to 0, and A is found at 1 already and stays put.
        if (devicesLayout_->indexOf(at->second) != index) {
            devicesLayout_->removeWidget(at->second);
            devicesLayout_->insertWidget(index, at->second);
        }
        ++index;
    }
}

} // namespace orvane
