// Sending one video into the sync folder: a portable copy staged under the
// download folder, a thumbnail and a metadata record, then the move into the
// Videos area, so that the folder never holds a half-written video.
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Models/VideoKey.h"
#include "Models/VideoSite.h"
#include "OrvaneSync/Clock.h"
#include "OrvaneSync/SyncIO.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Platform/Http/HttpClient.h"
#include "Resolver/ResolverError.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"
#include "Sync/VideosArea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>

namespace orvane {

using sync::SyncIO;

namespace {

// A body of 2000 bytes is refused and one of 2001 is accepted. The upper bound, 10485760 bytes, is
// given to the request itself.
constexpr qint64 thumbnailSmallest = 2001;
constexpr qint64 thumbnailLargest = 10 * 1024 * 1024;

// Ends a send that was called off or is no longer wanted; records nothing.
struct SendCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// An unset variable and an empty one are treated alike: both fall back to the site's host over
// https.
QString thumbnailBase() {
    const QByteArray overridden = qgetenv(Sync::thumbnailBaseVariable);
    if (!overridden.isEmpty())
        return QString::fromUtf8(overridden);
    return QStringLiteral("https://") + VideoSite::thumbnailHost;
}

// The order of the list is the order of the attempts. A YouTube id gives three addresses such as
// "<base>/vi/<id>/maxresdefault.jpg" and ignores the stored one; another video gives its stored
// address or nothing. A malformed stored address may be in the list, as the fetch loop skips
// invalid ones.
std::vector<QUrl> thumbnailCandidates(const QString& id, const std::optional<QString>& stored) {
    std::vector<QUrl> candidates;
    if (VideoKey::isYouTube(id)) {
        for (const char* size : {"maxresdefault", "hqdefault", "mqdefault"})
            candidates.emplace_back(thumbnailBase() + QStringLiteral("/vi/") + id +
                                    QStringLiteral("/") + QLatin1String(size) +
                                    QStringLiteral(".jpg"));
    } else if (stored && !stored->isEmpty()) {
        candidates.emplace_back(*stored, QUrl::StrictMode);
    }
    return candidates;
}

sync::SyncVideo buildRecord(const LibraryEntry& entry, const Sync::Want& want,
                            const std::string& file, std::int64_t bytes,
                            const Downloads::Portable& copy, Date now) {
    sync::SyncVideo record;
    record.id = want.id.toStdString();
    record.title = entry.meta.title.toStdString();
    record.channel = entry.meta.channel.toStdString();
    record.duration = entry.meta.duration;
    for (const Chapter& chapter : entry.meta.chapters)
        record.chapters.push_back({chapter.start_time, chapter.title.toStdString()});
    record.file = file;
    record.bytes = bytes;
    record.codec = copy.codec.toStdString();
    record.height = copy.height;
    record.added = SyncTimes::toSyncTime(now);
    record.reason = want.reason.toStdString();
    // The page is recorded just for videos from elsewhere; for a YouTube id the field is left
    // unset.
    if (!VideoKey::isYouTube(want.id) && entry.meta.page)
        record.page = entry.meta.page->toStdString();
    return record;
}

} // namespace

// Marks the video as being sent at once but starts the coroutine from the event loop, after the
// caller has returned. Using this object as the timer's context drops the start if the object is
// destroyed first.
void Sync::startSending(const Want& want) {
    const auto entry = library_.entry(want.id);
    if (!entry)
        return;
    setSending(want.id);
    // The new stop source and the raised generation separate this send from earlier ones: an older
    // coroutine that resumes later finds its number outdated and leaves the shared state alone.
    sendStop_ = std::stop_source();
    const std::uint64_t generation = ++sendGeneration_;
    QTimer::singleShot(
        0, this,
        [self = QPointer<Sync>(this), want, entry = *entry, generation,
         stop = sendStop_.get_token()] { send(self, want, entry, generation, stop); });
}

// Runs one send from staging to clean-up. The arguments are taken by value because they must
// outlive the timer's lambda, and the object may vanish during a wait, so self is tested again
// after each one before it is used.
QCoro::Task<> Sync::send(QPointer<Sync> self, Want want, LibraryEntry entry,
                         std::uint64_t generation, std::stop_token stop) {
    if (!self)
        co_return;
    // The folder is copied so that the worker tasks, including the clean-up, never reach through
    // self.
    const sync::SyncFolder folder = self->folder_;
    const std::string file =
        sync::SyncFolder::filename(entry.meta.title.toStdString(), want.id.toStdString());
    const std::string id = want.id.toStdString();
    const QString staging = Downloads::folder() + QLatin1Char('/') + stagingFolderName;
    const QString staged = staging + QLatin1Char('/') + QString::fromStdString(file);
    const auto isCurrent = [&] {
        return self && self->sendGeneration_ == generation && !stop.stop_requested();
    };
    // The folder work of a send runs on a worker: a copy onto another disk
    // takes as long as the video is big.
    std::optional<std::string> earlierRecord;
    // A coroutine cannot await inside a catch handler, so the exception is stored here and handled
    // after the try block.
    std::exception_ptr error;
    try {
        auto makingStaging = runOnWorker([staging] {
            // The permissions are narrowed to the owner only when the path could be made or
            // already existed.
            if (QDir().mkpath(staging))
                ::chmod(QFile::encodeName(staging).constData(), 0700);
        });
        co_await std::move(makingStaging);
        if (!self)
            co_return;
        const Downloads::Portable copy =
            co_await self->downloads_.downloadPortable(want.id, staged, self->testLimit_, stop);
        // The download can take long enough for the user to drop the video, so being wanted is
        // checked again, not just being current.
        if (!isCurrent() || !self->isWanted(want.id))
            throw SendCancelled();
        auto measuring = runOnWorker([staged]() -> std::int64_t {
            const QFileInfo stagedInfo(staged);
            return stagedInfo.exists() ? stagedInfo.size() : 0;
        });
        const std::int64_t bytes = co_await std::move(measuring);
        if (!isCurrent())
            throw SendCancelled();
        // The thumbnail is optional: a failed fetch does not throw, and the send goes on without
        // it.
        co_await fetchThumbnail(self, want.id, entry.meta.thumbnail);
        if (!isCurrent() || !self->isWanted(want.id))
            throw SendCancelled();
        // The library entry is read again because its details may have changed during the
        // download. If it is gone, the copy taken at the start is used.
        const LibraryEntry current = self->library_.entry(want.id).value_or(entry);
        const sync::SyncVideo record =
            buildRecord(current, want, file, bytes, copy, self->clock_.now());
        // The old record's bytes are kept before they are overwritten, so that a failed move can
        // put them back.
        auto keeping =
            runOnWorker([folder, id] { return SyncIO::readBytes(folder.metaFile(id)); });
        earlierRecord = co_await std::move(keeping);
        // The record is written before the video is moved, both in one worker task. A scan in
        // between sees a record whose file is not present. If the move throws, the new record is
        // already in place, which is why the error path removes or restores it.
        auto moving = runOnWorker([folder, id, record, staged, file] {
            SyncIO::write(record, folder.metaFile(id));
            VideosArea(folder.videos()).moveIn(QFile::encodeName(staged).toStdString(), file);
        });
        co_await std::move(moving);
        Log::info(QStringLiteral("iCloud: sent ") + want.id + QStringLiteral(" (") + copy.codec +
                  QStringLiteral(", ") + QString::fromStdString(sync::Clock::bytes(bytes)) +
                  QStringLiteral(")"));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const bool current = self && self->sendGeneration_ == generation;
        // The staged file goes in either case, but an outdated send stops there, since a newer one
        // may be writing the same record.
        auto cleaning = runOnWorker([staged, current, folder, id, file, earlierRecord] {
            QFile::remove(staged);
            if (!current)
                return;
            const VideosArea area(folder.videos());
            // With neither the video nor its placeholder in the area, the record and thumbnail
            // describe nothing and are removed. If a resend fails while the earlier video is still
            // there, its previous record is written back instead.
            if (!area.has(file) && !area.has(VideosArea::placeholder(file))) {
                SyncIO::remove(folder.metaFile(id));
                SyncIO::remove(folder.thumbnail(id));
            } else if (earlierRecord) {
                // The earlier copy stays: so does the record that describes it.
                try {
                    SyncIO::writeBytes(*earlierRecord, folder.metaFile(id));
                } catch (const std::exception&) {
                }
            }
        });
        co_await std::move(cleaning);
        // The generation is compared again because a new send may have begun while the clean-up
        // was awaited.
        if (self && self->sendGeneration_ == generation) {
            bool cancelled = stop.stop_requested();
            try {
                // Rethrowing is how the stored exception's type is found: SendCancelled counts as
                // a cancellation, and other types leave the flag as the stop token set it.
                std::rethrow_exception(error);
            } catch (const SendCancelled&) {
                cancelled = true;
            } catch (...) {
            }
            // A failure is shown only for a video that is still wanted. The map is copied,
            // extended and handed over whole, which keeps the failures of other videos.
            if (!cancelled && self->isWanted(want.id)) {
                std::map<QString, QString> failed = self->failed_;
                failed[want.id] = Resolver::friendly(error);
                self->setFailed(std::move(failed));
                Log::error(QStringLiteral("iCloud: ") + want.id + QStringLiteral(": ") +
                           ResolverError::describe(error));
            }
        }
    }
    if (self)
        self->finishSend(generation);
}

// Ends a send whether it succeeded or failed. An outdated generation returns early, so it cannot
// clear the mark of the send that replaced it. The mark is cleared before the tick so that the
// tick finds no send under way.
void Sync::finishSend(std::uint64_t generation) {
    if (generation != sendGeneration_)
        return;
    setSending(std::nullopt);
    tick();
}

// Stores the first acceptable picture and stops. A network error, a status other than 200 or a
// body that is too small moves on to the next candidate: a 404 for "maxresdefault" leads to
// "hqdefault".
QCoro::Task<> Sync::fetchThumbnail(QPointer<Sync> self, QString id,
                                   std::optional<QString> thumbnail) {
    for (const QUrl& url : thumbnailCandidates(id, thumbnail)) {
        if (!url.isValid() || !Http::isWebScheme(url))
            continue;
        HttpRequest request;
        request.url = url;
        request.timeout = std::chrono::seconds(30);
        request.maxBodyBytes = thumbnailLargest;
        HttpResponse response;
        try {
            response = co_await Http::fetchAsync(std::move(request));
        } catch (const std::exception&) {
            continue;
        }
        if (!self)
            co_return;
        // The scheme is checked on the response's address as well as on the requested one before
        // the body is accepted.
        if (response.status != 200 || !Http::isWebScheme(response.url) ||
            response.body.size() < thumbnailSmallest)
            continue;
        auto writing =
            runOnWorker([body = response.body, file = self->folder_.thumbnail(id.toStdString())] {
                try {
                    // A failed write is ignored and no further candidate is tried; the video is
                    // then sent without a new thumbnail.
                    SyncIO::writeBytes(body.toStdString(), file);
                } catch (const std::exception&) {
                }
            });
        co_await std::move(writing);
        co_return;
    }
}

} // namespace orvane
