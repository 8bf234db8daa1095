/*
 * Ties a checkbox to the engine's wish for one video and explains that video's state under it. A
 * click marks or unmarks the video, has the engine tick and then refreshes; changes from the
 * engine, the player, the library or the downloads lead to the same refresh. The box and the text
 * are derived from the engine each time, so the widget keeps no state of its own about the video.
 */
#include "Sync/ICloudToggle.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "Shell/TextStyles.h"
#include "Shell/ToggleBox.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"
#include "Sync/SyncViewStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

// The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut in the
// checkbox text.
ICloudToggle::ICloudToggle(const ViewEnvironment& env, Sync& sync, VideoID id, QWidget* parent)
    : QWidget(parent), sync_(&sync), id_(std::move(id)),
      toggle_(new ToggleBox(QStringLiteral("On iPhone && iPad"), this)),
      status_(SyncViewStyle::plainLabel({}, TextStyle::caption, this)),
      progressRow_(new QWidget(this)), progress_(new QProgressBar(progressRow_)),
      percent_(SyncViewStyle::plainLabel({}, TextStyle::caption, progressRow_)) {
    setObjectName(QStringLiteral("sync-icloud-toggle"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    toggle_->setObjectName(QStringLiteral("save-icloud"));
    layout->addWidget(toggle_);
    status_->setObjectName(QStringLiteral("save-icloud-status"));
    status_->setWordWrap(true);
    status_->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(status_);
    progressRow_->setObjectName(QStringLiteral("save-icloud-progress"));
    auto* row = new QHBoxLayout(progressRow_);
    row->setContentsMargins(20, 0, 0, 0);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    row->addWidget(progress_, 1);
    SyncViewStyle::setColor(*percent_, secondaryColor(palette()));
    row->addWidget(percent_);
    layout->addWidget(progressRow_);

    // Listens to clicked, which setChecked does not emit, so the refresh can set the box without
    // being taken for a user's choice.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) {
        // The video is asked for at the moment of the click, as it can have changed since the
        // widget was made.
        const auto video = id_ ? id_() : std::nullopt;
        if (!sync_ || !video)
            return;
        if (on)
            sync_->markSent({*video}, QStringLiteral("Sent by hand"));
        else
            sync_->markUnsent({*video});
        // The wish is recorded before the tick, so the engine already sees it, and the refresh
        // comes last to show the result.
        sync_->tick();
        refresh();
    });

    for (auto signal :
         {&Sync::availableChanged, &Sync::sendingChanged, &Sync::videosChanged,
          &Sync::failedChanged, &Sync::devicesChanged, &Sync::savedChanged, &Sync::queueChanged})
        connect(&sync, signal, this, &ICloudToggle::refresh);
    connect(&env.model, &PlayerModel::videoChanged, this, &ICloudToggle::refresh);
    // The rules' wishes follow Up Next, the collections and what is finished.
    connect(&env.library, &Library::orgChanged, this, &ICloudToggle::refresh);
    connect(&env.library, &Library::entriesChanged, this, &ICloudToggle::refresh);
    if (env.downloads)
        connect(env.downloads, &Downloads::portableActiveChanged, this, &ICloudToggle::refresh);
    refresh();
}

// isVisibleTo leaves out whether the widget itself is on screen, so the right line is returned
// even while the popover is closed.
QString ICloudToggle::status() const {
    return progressRow_->isVisibleTo(this) ? percent_->text() : status_->text();
}

void ICloudToggle::refresh() {
    const auto video = id_ ? id_() : std::nullopt;
    // Without an engine or a video the switch is disabled and unchecked and both lines below it
    // are hidden.
    toggle_->setEnabled(sync_ && video);
    if (!sync_ || !video) {
        toggle_->setChecked(false);
        status_->setVisible(false);
        progressRow_->setVisible(false);
        return;
    }
    const Sync& sync = *sync_;
    const QString& id = *video;
    const bool wanted = sync.isWanted(id);
    // The engine's answer decides the box, even straight after a click.
    toggle_->setChecked(wanted);

    std::optional<QColor> warning; // none: the palette's secondary text
    QString text;
    // A missing folder rules out the copying state, so the set-up hint below is never replaced by
    // a progress bar.
    const bool copying = sync.available() && sync.sending() == id;
    // The order of the cases sets their priority: a missing folder, a running copy, a video
    // already in the folder, a failure, a wish still waiting, and last the general explanation. A
    // video that is in the folder therefore shows its size even if a failure is also on record.
    if (!sync.available()) {
        text = QStringLiteral("Open Orvane on your iPhone or iPad once to set it up.");
    } else if (copying) {
        // Missing progress counts as 0, and the clamp holds the bar between 0 and 1000.
        const double fraction = sync.progress(id).value_or(0);
        progress_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
        percent_->setText(QString::number(SyncViewStyle::percent(fraction)) + QStringLiteral("%"));
    } else if (const auto record = sync.video(id)) {
        text = QStringLiteral("In iCloud · ") + fmtBytes(record->bytes);
        QStringList names;
        for (const sync::SyncDevice& device : sync.devices(id))
            names.append(SyncTimes::plainName(QString::fromStdString(device.name)));
        // The device part is added only if at least one device holds the video; two names read " ·
        // on A, B".
        if (!names.isEmpty())
            text += QStringLiteral(" · on ") + names.join(QStringLiteral(", "));
    } else if (const auto failure = sync.failed().find(id); failure != sync.failed().end()) {
        text = QStringLiteral("Failed: ") + failure->second;
        warning = SyncViewStyle::orange();
    } else if (wanted) {
        text = QStringLiteral("Waiting to send");
    } else {
        text = QStringLiteral("Sends a copy through iCloud. AV1 when YouTube has it.");
    }
    // The progress row and the status line take turns. During a copy the text is empty and its
    // label hidden.
    progressRow_->setVisible(copying);
    status_->setVisible(!copying);
    status_->setText(text);
    // The colour is set on every pass, so the orange of a failure does not stay on the next
    // status.
    if (warning)
        applyTextColor(*status_, *warning);
    else
        applyTextLevel(*status_, TextLevel::secondary);
}

} // namespace orvane
