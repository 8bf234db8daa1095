/*
 * Shows one downloaded video and carries out what can be done with it. The constructor adds the
 * size label and the button, then calls update, which also serves later changes to the entry.
 * Removing goes through the download manager when there is one and otherwise straight to the file
 * and the library; both ways end by declining the video.
 */
#include "Collect/DownloadedRow.h"

#include "Browse/VideoMenu.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace orvane {

// Joins three parts: place, progress and quality. A video outside Up Next whose first collection
// is "Talks", at position 600 of 1800 and without a best-quality record, gives "Talks", the
// formatted 1200 with " left", and "1080p". With no collection the first part is left out.
QString DownloadedRow::detailText(const LibraryEntry& entry, const Library& library) {
    QStringList parts;
    if (library.org().upNext.contains(entry.id)) {
        parts.append(QStringLiteral("Up Next"));
    } else {
        const auto collections = library.collectionsContaining(entry.id);
        if (!collections.empty())
            parts.append(collections.front().name);
    }
    // The order decides: a finished video reads as watched even at position 0. An unset unstarted
    // flag counts as false, and the position then settles it: 29 is not started, 30 shows the time
    // left.
    if (entry.finished)
        parts.append(QStringLiteral("Watched"));
    else if (entry.unstarted.value_or(false) || entry.position < 30)
        parts.append(QStringLiteral("not started"));
    else
        parts.append(fmtDuration(std::max(entry.meta.duration - entry.position, 0.0)) +
                     QStringLiteral(" left"));
    const bool best = entry.download && entry.download->quality == DownloadQuality::best;
    parts.append(best ? QStringLiteral("Best") : QStringLiteral("1080p"));
    return parts.join(QStringLiteral(" · "));
}

DownloadedRow::DownloadedRow(const ViewEnvironment& env, const LibraryEntry& entry, QWidget* parent)
    : OfflineRow(env, entry, parent), size_(new QLabel(this)) {
    setObjectName(QStringLiteral("offline-downloaded-") + entry.id);
    size_->setObjectName(QStringLiteral("offline-size"));
    // Digits of equal width keep the sizes lined up from row to row.
    QFont sizeFont = withMonospacedDigits(styledFont(font(), TextStyle::callout));
    size_->setFont(sizeFont);
    applyTextLevel(*size_, TextLevel::secondary);
    addTrailing(size_);
    QPushButton* remove = addButton(QStringLiteral("Remove"), QStringLiteral("offline-remove"));
    connect(remove, &QPushButton::clicked, this, &DownloadedRow::remove);
    update(entry);
}

void DownloadedRow::update(const LibraryEntry& entry) {
    show(entry, detailText(entry, env_.library), secondaryColor(palette()));
    size_->setText(fmtBytes(entry.download ? entry.download->bytes : 0));
}

QString DownloadedRow::sizeText() const {
    return size_->text();
}

// The library and the id are taken into locals first, so the last step does not depend on the row
// still being there once the record has changed.
void DownloadedRow::remove() {
    Library& library = env_.library;
    const QString video = id();
    // A file already gone, or one that cannot be trashed, still clears the
    // record: the video stays in the library, declined.
    if (env_.downloads) {
        env_.downloads->trash(video);
    } else {
        // Without a manager the file is discarded here if one is found; the record is cleared
        // either way.
        if (const auto file = Downloads::localFile(library, video))
            Downloads::discard(*file);
        library.update(video, true, [](LibraryEntry& entry) { entry.download.reset(); });
    }
    library.decline(video);
}

void DownloadedRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        OfflineRow::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // Queued, because opening the video may replace the page and delete this row while it is still
    // handling the click. The call is dropped if the row goes first, and the pointer covers a
    // model that has gone.
    QMetaObject::invokeMethod(
        this,
        [model = QPointer<PlayerModel>(&env_.model), video = id()] {
            if (model)
                model->open(video);
        },
        Qt::QueuedConnection);
}

void DownloadedRow::contextMenuEvent(QContextMenuEvent* event) {
    const QString video = id();
    QMenu* menu = VideoMenu::make(
        env_, [video] { return QStringList{video}; },
        [] { return std::optional<VideoCollection>(); }, this);
    // popup returns at once, so the menu has to delete itself when it closes; otherwise one would
    // pile up under the row for every right-click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace orvane
