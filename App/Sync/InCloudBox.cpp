/*
 * Lists the videos in the sync folder that the library also knows, and lets the user remove, play
 * or open a menu on each. A refresh collects the ids and hands them to the keyed rows with two
 * callbacks: one builds a row and its connections once per key, the other fills it from the engine
 * and the library on every pass. The buttons change nothing here directly; they tell the engine,
 * whose signals bring the next refresh.
 */
#include "Sync/InCloudBox.h"

#include "Browse/VideoMenu.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/KeyedRows.h"
#include "Sync/Sync.h"
#include "Sync/SyncRow.h"
#include "Sync/SyncViewStyle.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {
constexpr double startedAfter = 30; // seconds watched before a video counts as started
}

// Joins the parts with dots in a fixed order: reason, remote position if there is one, how far it
// was watched, and quality.
QString InCloudBox::detail(const Sync& sync, const sync::SyncVideo& video,
                           const LibraryEntry& entry) {
    const QString id = QString::fromStdString(video.id);
    QStringList parts{sync.reason(id)};
    if (const auto point = sync.remote().find(id); point != sync.remote().end())
        parts.append(QStringLiteral("left off on ") +
                     QString::fromStdString(point->second.deviceName));
    // Finished comes first, so a watched video is never called "not started" even if its position
    // is back at 0. Otherwise a position of 20 seconds is below the threshold of 30 and counts as
    // not started, while 600 seconds into a video of 1500 leaves 900 to format. A position past
    // the end counts as nothing left.
    if (entry.finished)
        parts.append(QStringLiteral("Watched"));
    else if (entry.unstarted.value_or(false) || entry.position < startedAfter)
        parts.append(QStringLiteral("not started"));
    else
        parts.append(fmtDuration(std::max(0.0, entry.meta.duration - entry.position)) +
                     QStringLiteral(" left"));
    const QString height =
        video.height ? QString::number(*video.height) + QStringLiteral("p") : QString();
    // Any codec string that does not begin with "av01" is labelled H.264.
    const QString codec =
        video.codec.starts_with("av01") ? QStringLiteral("AV1") : QStringLiteral("H.264");
    // Trimming drops the space left by a missing height: 1080 gives "1080p AV1", no height gives
    // "AV1".
    parts.append((height + QLatin1Char(' ') + codec).trimmed());
    return parts.join(QStringLiteral(" · "));
}

// The environment is kept by reference and used by the row handlers too, so it must outlive the
// box.
InCloudBox::InCloudBox(const ViewEnvironment& env, Sync& sync, QWidget* parent)
    : QGroupBox(parent), env_(env), sync_(&sync),
      empty_(SyncViewStyle::plainLabel(QStringLiteral("Nothing in iCloud yet. Choose Send to "
                                                      "iPhone & iPad on a video, or use the "
                                                      "rules below."),
                                       TextStyle::body, this)),
      rows_(new KeyedRows(this)) {
    setObjectName(QStringLiteral("sync-incloud-box"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    layout->addWidget(SyncViewStyle::boxTitle(QStringLiteral("In iCloud"), this));
    auto* note = SyncViewStyle::plainLabel(QStringLiteral("Removing one here takes it off every "
                                                          "iPhone and iPad. Your library keeps "
                                                          "it."),
                                           TextStyle::caption, this);
    SyncViewStyle::setColor(*note, secondaryColor(palette()));
    layout->addWidget(note);
    layout->addSpacing(4);
    empty_->setObjectName(QStringLiteral("sync-incloud-empty"));
    empty_->setWordWrap(true);
    empty_->setContentsMargins(8, 8, 8, 8);
    SyncViewStyle::setColor(*empty_, secondaryColor(palette()));
    layout->addWidget(empty_);
    layout->addWidget(rows_);

    for (auto signal :
         {&Sync::videosChanged, &Sync::devicesChanged, &Sync::remoteChanged, &Sync::savedChanged})
        connect(&sync, signal, this, &InCloudBox::refresh);
    connect(&env.library, &Library::entriesChanged, this, &InCloudBox::refresh);
    refresh();
}

QStringList InCloudBox::rowIDs() const {
    return rows_->keys();
}

SyncRow* InCloudBox::row(const QString& id) const {
    // The cast holds because the refresh creates nothing but SyncRow widgets here. An unknown id
    // gives null.
    return static_cast<SyncRow*>(rows_->row(id));
}

void InCloudBox::refresh() {
    if (!sync_)
        return;
    const Sync& sync = *sync_;
    QStringList ids;
    for (const sync::SyncVideo& video : sync.videos()) {
        const QString id = QString::fromStdString(video.id);
        // A row needs a library entry for its content, so videos without one are left out.
        if (env_.library.entry(id))
            ids.append(id);
    }
    // The rows are keyed by id, and one widget cannot stand in two places.
    ids.removeDuplicates();
    empty_->setVisible(sync.videos().empty());
    rows_->setVisible(!sync.videos().empty());

    // The handlers made below live as long as their rows, well past this call. They therefore hold
    // the guarded engine pointer and the environment itself, not this function's locals.
    const QPointer<Sync> engine = sync_;
    const ViewEnvironment& env = env_;
    rows_->show(
        ids,
        [&env, engine](const QString& id, QWidget* parent) -> QWidget* {
            auto* row = new SyncRow(env, parent);
            row->setObjectName(QStringLiteral("sync-incloud-row"));
            auto* size = SyncViewStyle::plainLabel({}, TextStyle::callout, row);
            size->setObjectName(QStringLiteral("sync-size"));
            applyMonospacedDigits(*size);
            SyncViewStyle::setColor(*size, secondaryColor(row->palette()));
            row->addTrailing(size);
            auto* remove = new QPushButton(QStringLiteral("Remove"), row);
            remove->setObjectName(QStringLiteral("sync-remove"));
            // Keeps Enter in a dialog from pressing Remove.
            remove->setAutoDefault(false);
            // With the row as context, the connection ends when the row is deleted.
            connect(remove, &QPushButton::clicked, row, [engine, id] {
                if (!engine)
                    return;
                // The mark comes first so that the tick already works with it.
                engine->markUnsent({id});
                engine->tick();
            });
            row->addTrailing(remove);
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, row, [&env, row, id](QPoint at) {
                auto* menu = new QMenu(row);
                menu->setObjectName(QStringLiteral("sync-incloud-menu"));
                // popup returns at once, so the menu has to outlive this handler; it deletes
                // itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                VideoMenu::fill(*menu, env, {id}, std::nullopt);
                menu->popup(row->mapToGlobal(at));
            });
            connect(row, &SyncRow::doubleClicked, row, [&env, id] {
                PlayerModel& model = env.model;
                // The queued call lets the double click finish before the player opens the video.
                // With the model as context, the call is dropped if the model is gone by then.
                QMetaObject::invokeMethod(
                    &model, [&model, id] { model.open(id); }, Qt::QueuedConnection);
            });
            return row;
        },
        [&](QWidget* widget, const QString& id) {
            // This callback runs only during show, so it may use the engine reference taken above.
            auto* row = static_cast<SyncRow*>(widget);
            const auto entry = env_.library.entry(id);
            const auto video = sync.video(id);
            // Both are looked up again by id; if either is missing, the row keeps what it showed.
            if (!entry || !video)
                return;
            row->setEntry(*entry);
            const std::vector<sync::SyncDevice> devices = sync.devices(id);
            row->setChips(devices, devices.empty());
            row->setDetail(detail(sync, *video, *entry), secondaryColor(row->palette()));
            // Found by the object name given when the row was built, so the two names must stay
            // the same.
            row->findChild<QLabel*>(QStringLiteral("sync-size"))->setText(fmtBytes(video->bytes));
        });
}

} // namespace orvane
