#include "Downloads/Downloads.h"

#include "Downloads/ClipExport.h"
#include "Downloads/PortableCopy.h"
#include "Downloads/RemuxSteps.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Resolver/ResolverError.h"
#include "Trelix/FFmpeg.h"
#include "Trelix/Job.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

namespace orvane {

namespace {

using namespace std::chrono_literals;

constexpr auto reconcileDelay = 200ms;
constexpr double finishedKeepSeconds = 86400;
constexpr std::int64_t bytesPerGB = 1'000'000'000;
constexpr std::int64_t mostBytes = std::numeric_limits<std::int64_t>::max();
// 2^63, the first double beyond every 64-bit count.
constexpr double beyondBytes = 9223372036854775808.0;

std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? mostBytes : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::int64_t minus(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b > 0 ? std::numeric_limits<std::int64_t>::min() : mostBytes;
    return difference;
}

// A non-negative count from a double: nothing for NaN and values not above 0,
// the largest count from 2^63 on.
std::int64_t clampedBytes(double value) {
    if (!(value > 0))
        return 0;
    if (value >= beyondBytes)
        return mostBytes;
    return static_cast<std::int64_t>(value);
}

// When a download's video was finished: finishedAt, else when last watched.
Date finishTime(const LibraryEntry& entry) {
    return entry.finishedAt.value_or(entry.lastWatched);
}

} // namespace

Downloads::Downloads(Library& library, Clock& clock, StartJob start, QObject* parent)
    : QObject(parent), library_(library), clock_(clock), start_(std::move(start)),
      ffmpeg_(trelix::FFmpeg::create(serviceName)),
      disposals_(std::make_unique<WriteQueue>("orvane.discard")) {
    // Posted, never run inline: the library may be in the middle of a change.
    library_.setOnOrganize([self = QPointer<Downloads>(this)] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->scheduleReconcile();
            },
            Qt::QueuedConnection);
    });
    repairBrokenLater();
    scheduleReconcile();
}

Downloads::~Downloads() {
    stop_.request_stop();
}

// ---- Files and sizes --------------------------------------------------------------

std::optional<QString> Downloads::localFile(const Library& library, const QString& id) {
    const auto it = library.entries().constFind(id);
    if (it == library.entries().cend() || !it->download)
        return std::nullopt;
    const QString& path = it->download->path;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

std::int64_t Downloads::estimate(double duration, Quality quality) {
    const double perHour =
        static_cast<double>(quality == Quality::best ? bestBytesPerHour : compatibleBytesPerHour);
    return clampedBytes(duration / 3600 * perHour);
}

std::int64_t Downloads::limitBytes(double gigabytes) {
    return clampedBytes(gigabytes * static_cast<double>(bytesPerGB));
}

std::int64_t Downloads::usedBytes() const {
    // A sum: neither the order nor a copy of the entries is needed.
    std::int64_t used = 0;
    for (const LibraryEntry& entry : library_.entries())
        if (entry.download)
            used = plus(used, std::max<std::int64_t>(entry.download->bytes, 0));
    return used;
}

void Downloads::setSources(Sources sources) {
    if (sources.ffmpeg)
        ffmpeg_ = sources.ffmpeg;
    sources_ = std::move(sources);
}

// ---- Observed state -----------------------------------------------------------------

void Downloads::setActive(const QString& id, Active record) {
    active_.insert(id, std::move(record));
    // A started download is no longer waiting. The reconcile skips running
    // videos, but the next one may be a whole download away: without this the
    // queue would list the running video as waiting until then. The queue is
    // told first, so that no observer sees the video both running and waiting.
    if (isWaiting(id)) {
        std::vector<Queued> queue = queue_;
        std::erase_if(queue, [&id](const Queued& item) { return item.id == id; });
        setQueue(std::move(queue));
    }
    emit activeChanged();
}

void Downloads::removeActive(const QString& id) {
    active_.remove(id);
    emit activeChanged();
}

void Downloads::setPortableActive(QHash<QString, double> progress) {
    if (progress == portableActive_)
        return;
    portableActive_ = std::move(progress);
    emit portableActiveChanged();
}

void Downloads::setPortableProgress(const QString& id, double fraction) {
    QHash<QString, double> progress = portableActive_;
    progress.insert(id, fraction);
    setPortableActive(std::move(progress));
}

void Downloads::endPortable(const QString& id) {
    portableJobs_.remove(id);
    QHash<QString, double> progress = portableActive_;
    progress.remove(id);
    setPortableActive(std::move(progress));
}

void Downloads::setQueue(std::vector<Queued> queue) {
    if (queue == queue_)
        return;
    queue_ = std::move(queue);
    queuedIDs_.clear();
    queuedIDs_.reserve(static_cast<qsizetype>(queue_.size()));
    for (const Queued& item : queue_)
        queuedIDs_.insert(item.id);
    emit queueChanged();
}

void Downloads::setFailed(QHash<QString, QString> failed) {
    if (failed == failed_)
        return;
    failed_ = std::move(failed);
    emit failedChanged();
}

bool Downloads::isWaiting(const QString& id) const {
    return queuedIDs_.contains(id);
}

// ---- Operations ---------------------------------------------------------------------

void Downloads::request(const QString& id, std::optional<Quality> quality) {
    request(QStringList{id}, quality);
}

void Downloads::request(const QStringList& ids, std::optional<Quality> quality) {
    QHash<QString, QString> failed = failed_;
    for (const QString& id : ids)
        failed.remove(id);
    setFailed(std::move(failed));
    if (quality && *quality != library_.org().rules.quality)
        for (const QString& id : ids)
            pendingQuality_.insert(id, *quality);
    library_.request(ids);
}

void Downloads::cancel(const QString& id) {
    cancelled_.insert(id);
    // A quality asked for once is not kept for a later request.
    pendingQuality_.remove(id);
    const auto it = active_.constFind(id);
    if (it != active_.cend() && it->stop)
        it->stop->request_stop();
    if (it != active_.cend() && it->job)
        it->job->cancel();
    library_.decline(id);
}

void Downloads::retry(const QString& id) {
    QHash<QString, QString> failed = failed_;
    failed.remove(id);
    setFailed(std::move(failed));
    scheduleReconcile();
}

QCoro::Task<QString> Downloads::start(QString id, Quality quality, std::optional<double> limit,
                                      std::optional<QString> destination) {
    if (!start_)
        throw std::runtime_error("Download failed: no download job");
    return start_(std::move(id), quality, limit, std::move(destination));
}

QCoro::Task<void> Downloads::exportClip(QString id, double from, double to, QString destination,
                                        std::stop_token stop) {
    return ClipExport::run(*this, std::move(id), from, to, std::move(destination), std::move(stop));
}

QCoro::Task<Downloads::Portable> Downloads::downloadPortable(QString id, QString destination,
                                                             std::optional<double> limit,
                                                             std::stop_token stop) {
    return PortableCopy::run(*this, std::move(id), std::move(destination), limit, std::move(stop));
}

void Downloads::cancelPortable(const QString& id) {
    if (const auto it = portableJobs_.constFind(id); it != portableJobs_.cend() && *it)
        (*it)->cancel();
}

StreamChoice::DASHChoice Downloads::choosePortable(const std::vector<DASHTrack>& tracks,
                                                   const std::optional<QString>& language) {
    const auto videoOf = [&tracks](const char* prefix) {
        std::vector<DASHTrack> kept;
        for (const DASHTrack& track : tracks)
            if (!track.isAudio && track.codecs.startsWith(QLatin1String(prefix)))
                kept.push_back(track);
        return kept;
    };
    std::vector<DASHTrack> list = videoOf("av01");
    if (list.empty())
        list = videoOf("avc1");
    if (list.empty())
        throw ResolverError::noPlayableStream();
    for (const DASHTrack& track : tracks)
        if (track.isAudio)
            list.push_back(track);
    return chooseDASH(list, Quality::best, language);
}

QCoro::Task<std::optional<VideoCodec>> Downloads::videoCodec(QString path) {
    auto reading = runOnWorker([path = std::move(path)] { return VideoCodec::read(path); });
    co_return co_await std::move(reading);
}

std::vector<Downloads::Recorded> Downloads::recordedFiles() const {
    std::vector<Recorded> recorded;
    for (const LibraryEntry& entry : library_.downloaded())
        recorded.push_back({entry.id, entry.download->path});
    return recorded;
}

std::vector<Downloads::Recorded> Downloads::damaged(std::vector<Recorded> recorded) {
    std::erase_if(recorded, [](const Recorded& file) {
        return !QFileInfo::exists(file.path) || isIntact(file.path);
    });
    return recorded;
}

void Downloads::repair(const std::vector<Recorded>& damagedFiles) {
    // However many files are damaged, one change of the library and one
    // request for all of them.
    const Library::Batch batch(library_);
    QStringList again;
    for (const Recorded& file : damagedFiles) {
        // The record may have changed while the files were read.
        const auto entry = library_.entries().constFind(file.id);
        if (entry == library_.entries().cend() || !entry->download ||
            entry->download->path != file.path)
            continue;
        if (const auto disposal = DownloadFiles::disposalOf(file.path, file.id)) {
            Log::error(QStringLiteral("damaged download %1: moving it to the Trash and downloading "
                                      "it again")
                           .arg(file.id));
            disposals_->post([disposal = *disposal] { DownloadFiles::dispose(disposal); });
        } else if (DownloadFiles::isOurs(file.path, file.id)) {
            // Ours, but not a file that can go (a folder in its place).
        } else {
            // A record naming a file that is not ours: the record goes, the
            // file stays where it is.
            Log::error(QStringLiteral("download record %1 names a file that is not a download; "
                                      "downloading it again")
                           .arg(file.id));
        }
        library_.update(file.id, true, [](LibraryEntry& e) { e.download.reset(); });
        again.append(file.id);
    }
    if (!again.isEmpty())
        library_.request(again);
}

void Downloads::repairBroken() {
    repair(damaged(recordedFiles()));
}

QCoro::Task<> Downloads::repairBrokenLater() {
    const QPointer<Downloads> self(this);
    // Every download file is read: on a worker, never the window's thread.
    // What copies cut short by a quit or a crash left goes first.
    auto checking = runOnWorker([recorded = recordedFiles(), folder = folderPath()]() mutable {
        RemuxSteps::removePartials(folder);
        return damaged(std::move(recorded));
    });
    const std::vector<Recorded> found = co_await std::move(checking);
    if (self)
        repair(found);
}

// ---- The queue ----------------------------------------------------------------------

void Downloads::scheduleReconcile() {
    if (reconcileScheduled_)
        return;
    reconcileScheduled_ = true;
    reconcileLater();
}

QCoro::Task<> Downloads::reconcileLater() {
    const QPointer<Downloads> self(this);
    auto wait = clock_.sleep(reconcileDelay, stop_.get_token());
    co_await wait;
    // An interrupted wait still reconciles, unless the manager is gone.
    if (!self)
        co_return;
    reconcileScheduled_ = false;
    reconcile();
}

void Downloads::reconcile() {
    // Removing finished downloads and freeing space change many entries:
    // one change of the library, whatever their number.
    const Library::Batch batch(library_);
    // A copy: fulfilling requests and trashing files change the library.
    const Organization org = library_.org();
    const OfflineRules& rules = org.rules;

    // The wanted list, first reason first.
    std::vector<Queued> wanted;
    for (const QString& id : org.requested)
        wanted.push_back({id, QStringLiteral("because you asked"), true, std::nullopt});
    if (rules.upNextCount > 0) {
        const qsizetype count = std::min<std::int64_t>(rules.upNextCount, org.upNext.size());
        for (qsizetype i = 0; i < count; ++i)
            wanted.push_back(
                {org.upNext[i], QStringLiteral("because it's in Up Next"), false, std::nullopt});
    }
    for (const VideoCollection& collection : org.collections) {
        if (!collection.downloadAll)
            continue;
        for (const QString& id : collection.videos) {
            const auto entry = library_.entries().constFind(id);
            if (entry == library_.entries().cend() || entry->finished)
                continue;
            wanted.push_back(
                {id, QStringLiteral("because it's in ") + collection.name, false, std::nullopt});
        }
    }
    QSet<QString> wantedIDs;
    for (const Queued& item : wanted)
        wantedIDs.insert(item.id);

    // Finished downloads go a day after they were watched, except those still
    // wanted: removing one at the front of Up Next would only fetch it again.
    if (rules.removeFinished) {
        const Date cutoff = clock_.now().addingSeconds(-finishedKeepSeconds);
        for (const LibraryEntry& entry : library_.downloaded()) {
            if (!entry.finished || !(finishTime(entry) < cutoff) || wantedIDs.contains(entry.id))
                continue;
            Log::info(QStringLiteral("removing finished download ") + entry.id);
            trashing_.append(entry.id);
        }
        // Before the space is counted: these no longer take any.
        trash(std::exchange(trashing_, {}));
    }

    const QSet<QString> declined(org.declined.cbegin(), org.declined.cend());
    QSet<QString> seen;
    std::vector<Queued> kept;
    for (const Queued& item : wanted) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        const auto entry = library_.entries().constFind(item.id);
        const bool known = entry != library_.entries().cend();
        const bool downloaded = known && entry->download && localFile(library_, item.id);
        if (!known || downloaded) {
            // A request nothing is left to do for is done; else it would
            // stay asked for, out of reach of removal and space freeing.
            if (item.manual)
                library_.fulfilled(item.id);
            continue;
        }
        if (active_.contains(item.id))
            continue;
        if (!item.manual && declined.contains(item.id))
            continue;
        if (failed_.contains(item.id))
            continue;
        kept.push_back(item);
    }

    // The space budget.
    const auto durationOf = [this](const QString& id) {
        const auto entry = library_.entries().constFind(id);
        return entry == library_.entries().cend() ? 0.0 : entry->meta.duration;
    };
    std::int64_t committed = usedBytes();
    if (running_ && library_.contains(*running_))
        committed = plus(committed, estimate(durationOf(*running_), rules.quality));
    const std::int64_t limit = limitBytes(rules.limitGB);
    const QString heldText = QStringLiteral("over your %1 GB limit").arg(limit / bytesPerGB);
    Removable removable;
    for (Queued& item : kept) {
        const std::int64_t need =
            estimate(durationOf(item.id), pendingQuality_.value(item.id, rules.quality));
        if (plus(committed, need) > limit)
            committed =
                minus(committed, freeUp(minus(plus(committed, need), limit), seen, removable));
        if (item.manual || plus(committed, need) <= limit)
            committed = plus(committed, need);
        else
            item.held = heldText;
    }

    // What freeing space removed; its bytes were already taken off above.
    trash(std::exchange(trashing_, {}));
    setQueue(std::move(kept));
    pump();
}

std::int64_t Downloads::freeUp(std::int64_t needed, const QSet<QString>& keep,
                               Removable& removable) {
    if (!removable.downloads) {
        std::vector<LibraryEntry> candidates;
        for (LibraryEntry& entry : library_.downloaded())
            if (entry.finished && !keep.contains(entry.id))
                candidates.push_back(std::move(entry));
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const LibraryEntry& a, const LibraryEntry& b) {
                             return finishTime(a) < finishTime(b);
                         });
        removable.downloads.emplace();
        removable.downloads->reserve(candidates.size());
        for (const LibraryEntry& entry : candidates)
            removable.downloads->push_back({entry.id, entry.download->bytes});
    }
    std::int64_t freed = 0;
    const std::vector<Removable::Download>& downloads = *removable.downloads;
    while (freed < needed && removable.next < downloads.size()) {
        const Removable::Download& download = downloads[removable.next++];
        freed = plus(freed, std::max<std::int64_t>(download.bytes, 0));
        Log::info(QStringLiteral("space limit: removing watched download ") + download.id);
        trashing_.append(download.id);
    }
    return freed;
}

void Downloads::trash(const QString& id) {
    if (const auto file = localFile(library_, id))
        DownloadFiles::discardRecorded(*file, id);
    library_.update(id, true, [](LibraryEntry& entry) { entry.download.reset(); });
}

void Downloads::trash(const QStringList& ids) {
    if (ids.isEmpty())
        return;
    // Each file's fate is decided here, where the records and the folder
    // preference are; moving a hundred files to the Trash is not the
    // window's work.
    std::vector<DownloadFiles::Disposal> files;
    const Library::Batch batch(library_);
    for (const QString& id : ids) {
        if (const auto file = localFile(library_, id))
            if (auto disposal = DownloadFiles::disposalOf(*file, id))
                files.push_back(std::move(*disposal));
        library_.update(id, true, [](LibraryEntry& entry) { entry.download.reset(); });
    }
    if (!files.empty())
        disposals_->post([files = std::move(files)] {
            for (const DownloadFiles::Disposal& file : files)
                DownloadFiles::dispose(file);
        });
}

void Downloads::waitForDisposals() {
    disposals_->drain();
}

void Downloads::pump() {
    if (paused_ || running_)
        return;
    const auto next =
        std::find_if(queue_.cbegin(), queue_.cend(), [](const Queued& item) { return !item.held; });
    if (next == queue_.cend())
        return;
    const QString id = next->id;
    running_ = id;
    const Quality quality = pendingQuality_.value(id, library_.org().rules.quality);
    // Started from the event loop, not from inside this reconcile.
    QMetaObject::invokeMethod(
        this, [this, id, quality] { runQueued(id, quality); }, Qt::QueuedConnection);
}

QCoro::Task<> Downloads::runQueued(QString id, Quality quality) {
    const QPointer<Downloads> self(this);
    std::optional<QString> failure;
    try {
        auto job = start(id, quality, std::nullopt, std::nullopt);
        co_await job;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Download failed");
    }
    if (!self)
        co_return;
    pendingQuality_.remove(id);
    if (!failure) {
        library_.fulfilled(id);
    } else if (!library_.org().declined.contains(id)) {
        // A declined video was cancelled: its failure is no failure.
        QHash<QString, QString> failed = failed_;
        failed.insert(id, *failure);
        setFailed(std::move(failed));
        Log::error(QStringLiteral("download ") + id + QStringLiteral(": ") + *failure);
    }
    running_.reset();
    reconcile();
}

} // namespace orvane
