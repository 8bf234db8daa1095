// Saving a stretch of the loaded video as a file of its own: where a clip
// that starts at a bookmark ends, the save panel, and the export through the
// download manager with its toasts.
#include "Downloads/Downloads.h"
#include "Library/Log.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "Resolver/ResolverError.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace orvane {

double PlayerModel::clipEnd(double after) const {
    const double duration = meta_ ? meta_->duration : after;
    double end = duration;
    if (const std::optional<Chapter> around = chapter(after))
        end = std::min(end, around->end_time);
    for (const Bookmark& bookmark : bookmarks())
        if (bookmark.time > after + 1)
            end = std::min(end, bookmark.time);
    return end;
}

void PlayerModel::exportClip(double from, double to, const QString& label) {
    if (!entryID_ || !meta_ || !downloads_)
        return;
    // A bookmark or chapter before the start of the video clips from 0:
    // the panel's texts and the export name the stretch actually saved.
    const double start = std::max(from, 0.0);
    // The panel is modal but playback goes on under it, and Up Next may load
    // another video meanwhile: the clip is cut from the video it was asked of.
    const QString id = *entryID_;
    ClipSaveRequest request;
    request.suggestedName = Downloads::clipFilename(*meta_, label, start);
    request.folder = Downloads::folder();
    request.message = QStringLiteral("Save ") + fmtTime(start) + QStringLiteral("\u2013") +
                      fmtTime(to) + QStringLiteral(" (") + fmtDuration(to - start) +
                      QStringLiteral(") as a video");
    const std::optional<QString> chosen = chooseClipPath_(request);
    if (!chosen || chosen->isEmpty())
        return;
    show(QStringLiteral("Saving the clip…"));
    // A video removed from the library meanwhile is refused by the download
    // manager ("Nothing to export"), which reports it like any failure.
    const QString path = *chosen;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<PlayerModel>(this), downloads = QPointer<Downloads>(downloads_), id, start,
         to, path] { runClipExport(self, downloads, id, start, to, path); },
        Qt::QueuedConnection);
}

QCoro::Task<> PlayerModel::runClipExport(QPointer<PlayerModel> self, QPointer<Downloads> downloads,
                                         QString id, double from, double to, QString path) {
    if (!self || !downloads)
        co_return;
    std::exception_ptr failure;
    try {
        auto exporting = downloads->exportClip(id, from, to, path);
        co_await exporting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        Log::error(QStringLiteral("clip: ") + describeFailure(failure));
    if (!self)
        co_return;
    if (failure) {
        const QString text = Resolver::friendly(failure);
        self->setError(text);
        self->show(text);
        co_return;
    }
    self->show(QStringLiteral("Clip saved: ") + QFileInfo(path).fileName());
    self->reveal_(path);
}

} // namespace orvane
