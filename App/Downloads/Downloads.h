// The download manager: decides which library videos stay on disk (asked
// for, at the front of Up Next, in a collection kept downloaded), keeps them
// within the space limit by removing watched downloads, and runs one download
// at a time through the job it is given. Also the home of the static file
// helpers every caller reaches as Downloads::…
//
// Main thread only. The queue is rebuilt as a whole by reconcile(), which
// the library's organise hook schedules 0.2 s after the first of a burst of
// changes; a download that starts leaves it at once. queueChanged, failedChanged and
// portableActiveChanged fire only on a real change; activeChanged on every store.
#pragma once

#include "Downloads/DownloadFiles.h"
#include "Downloads/DownloadNames.h"
#include "Downloads/StreamChoice.h"
#include "Downloads/VideoCodec.h"
#include "Models/DownloadQuality.h"
#include "Models/VideoMeta.h"
#include "Platform/WriteQueue/WriteQueue.h"
#include "Resolver/Resolution.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace trelix {
class FFmpeg;
class Job;
} // namespace trelix

namespace orvane {

class Clock;
class DASHSynth;
class Library;

class Downloads : public QObject {
    Q_OBJECT
public:
    using Quality = DownloadQuality;

    // One wanted video that is neither downloaded, running nor failed.
    struct Queued {
        QString id;
        QString reason; // "because you asked", "because it's in Up Next", "because it's in <name>"
        bool manual = false;         // asked for by the user
        std::optional<QString> held; // "over your N GB limit" when the space limit keeps it back
        bool operator==(const Queued&) const = default;
    };

    // The running download of one video, kept by the download job.
    struct Active {
        double fraction = 0;              // 0…1
        std::optional<double> speed;      // seconds of video per second of real time
        std::shared_ptr<trelix::Job> job; // the transcoding job, which cancel() cancels
        Quality quality = Quality::compatible;
        // Stops the job's own fetch, which cancel() requests.
        std::shared_ptr<std::stop_source> stop;
    };

    // The download job: fetches the video (only its first `limit` seconds
    // when given) into `destination`, else into folder(); records the
    // download on the library entry when there is no limit; gives the file.
    using StartJob =
        std::function<QCoro::Task<QString>(QString id, Quality quality, std::optional<double> limit,
                                           std::optional<QString> destination)>;

    // What the manager's own resolves, track indexes and jobs use (clips and
    // portable copies); the application's parts where left empty.
    struct Sources {
        Engine* engine = nullptr; // Engine::shared()
        Resolver::ResolveOptions resolve;
        DASHSynth* dash = nullptr;              // DASHSynth::shared()
        std::shared_ptr<trelix::FFmpeg> ffmpeg; // replaces the manager's own client
    };

    // A portable copy: its video's codec (the track's codecs text on the
    // site road, the file's four-character code otherwise) and height.
    struct Portable {
        QString codec;
        std::optional<std::int64_t> height;
        bool operator==(const Portable&) const = default;
    };
    // The video codes another site's copy may carry: H.264 and both HEVC
    // sample entries.
    static constexpr std::array<const char*, 3> portableCodes{"avc1", "hvc1", "hev1"};

    static constexpr const char* serviceName = "app.orvane.app.FFmpegService";
    // The size estimate: bytes per hour of video.
    static constexpr std::int64_t compatibleBytesPerHour = 1'000'000'000;
    static constexpr std::int64_t bestBytesPerHour = 4'000'000'000;

    // Installs the library's organise hook (replacing any other), checks the
    // existing downloads and schedules the first reconcile. The library and
    // the clock outlive the manager.
    Downloads(Library& library, Clock& clock, StartJob start, QObject* parent = nullptr);
    ~Downloads() override;

    // ---- Files (no manager needed) ---------------------------------------

    static QString folder() { return DownloadFiles::folder(); }
    static QString defaultFolder() { return DownloadFiles::defaultFolder(); }
    static QString folderPath() { return DownloadFiles::folderPath(); }
    static std::optional<std::int64_t> freeBytes(const QString& folder) {
        return DownloadFiles::freeBytes(folder);
    }
    // The path of the entry's download record when a file or folder is there.
    static std::optional<QString> localFile(const Library& library, const QString& id);
    static bool isIntact(const QString& path) { return DownloadFiles::isIntact(path); }
    static void discard(const QString& path) { DownloadFiles::discard(path); }
    static QString filename(const VideoMeta& meta) { return DownloadNames::filename(meta); }
    static QString clipFilename(const VideoMeta& meta, const QString& label, double from) {
        return DownloadNames::clipFilename(meta, label, from);
    }
    static QString plain(const QString& error) { return DownloadNames::plain(error); }

    // ---- Stream choice (no manager needed) --------------------------------

    using Pick = StreamChoice::Pick;
    static StreamChoice::DASHChoice chooseDASH(const std::vector<DASHTrack>& tracks,
                                               Quality quality,
                                               const std::optional<QString>& language) {
        return StreamChoice::chooseDASH(tracks, quality, language);
    }
    static Pick choose(const QString& playlist, const QUrl& base, Quality quality,
                       const std::optional<QString>& language) {
        return StreamChoice::choose(playlist, base, quality, language);
    }
    static QCoro::Task<std::vector<trelix::Input>>
    directInputs(StreamRef stream, Quality quality, std::optional<QString> language,
                 std::optional<trelix::TimeRange> range) {
        return StreamChoice::directInputs(std::move(stream), quality, std::move(language), range);
    }
    static std::int64_t bytes(const SegmentIndex& index, std::optional<double> upTo) {
        return StreamChoice::bytes(index, upTo);
    }

    // The portable copy's tracks: the tallest AV1 video track, else the
    // tallest H.264 one (never another codec), and chooseDASH()'s audio.
    // Throws noPlayableStream when there is neither.
    static StreamChoice::DASHChoice choosePortable(const std::vector<DASHTrack>& tracks,
                                                   const std::optional<QString>& language);
    // VideoCodec::read() on a worker.
    static QCoro::Task<std::optional<VideoCodec>> videoCodec(QString path);

    // duration ÷ 3600 × the quality's bytes per hour, truncated; 0 for a
    // duration that is not positive, the largest count for one too large.
    static std::int64_t estimate(double duration, Quality quality);
    // Decimal gigabytes as bytes, truncated, clamped the same way.
    static std::int64_t limitBytes(double gigabytes);

    // ---- Observed state ---------------------------------------------------

    const QHash<QString, Active>& active() const { return active_; }
    const std::vector<Queued>& queue() const { return queue_; }
    const QHash<QString, QString>& failed() const { return failed_; }
    const QHash<QString, double>& portableActive() const { return portableActive_; }

    std::optional<QString> running() const { return running_; }
    bool isPaused() const { return paused_; }
    // While paused nothing new starts; a running download goes on.
    void setPaused(bool paused) { paused_ = paused; }

    Library& library() const { return library_; }
    Clock& clock() const { return clock_; }
    const std::shared_ptr<trelix::FFmpeg>& ffmpeg() const { return ffmpeg_; }
    const Sources& sources() const { return sources_; }
    void setSources(Sources sources);

    // ---- Operations --------------------------------------------------------

    // The user asks for a download; a quality other than the rules' is kept
    // for this video until it has downloaded.
    void request(const QString& id, std::optional<Quality> quality = std::nullopt);
    // The same for many videos at once, as one change of the library.
    void request(const QStringList& ids, std::optional<Quality> quality = std::nullopt);
    // Stops a running download or keeps a waiting one from starting; the
    // video is declined, so no rule downloads it again until it is asked for.
    void cancel(const QString& id);
    // Forgets the failure; the video returns at the next reconcile.
    void retry(const QString& id);
    bool isWaiting(const QString& id) const;
    // Disposes of the video's downloaded file and clears its download record.
    void trash(const QString& id);
    // The same for many videos as one change of the library; the files go
    // on a thread of their own, after their records.
    void trash(const QStringList& ids);
    // Blocks until the files of trash(ids) are gone.
    void waitForDisposals();
    // The recorded bytes of every download record.
    std::int64_t usedBytes() const;

    // Rebuilds the queue and starts the next download.
    void reconcile();
    // Moves damaged download files to the Trash and asks for them again; a
    // damaged record naming a file that is not ours is only dropped. Reads
    // every download on the calling thread; the manager's own start-up
    // check runs it on a worker.
    void repairBroken();

    // Runs the download job (the queue runs it with no limit or destination).
    QCoro::Task<QString> start(QString id, Quality quality, std::optional<double> limit,
                               std::optional<QString> destination);

    // Saves the stretch from `from` to `to` seconds of a library video as an
    // MP4 stream copy at destination. Throws ResolverError::failed("Nothing
    // to export") without touching the destination for an unknown id or an
    // empty or reversed stretch; the resolver's, stream choice's and network
    // errors likewise; "The clip couldn't be saved: …" when the job fails
    // with an error line, its own error otherwise, and "The clip came out
    // damaged." for a broken file, each with the destination removed. A stop
    // ends it with DownloadCancelled before the job, with FFmpegError
    // cancelled (the job cancelled) after. Logs nothing on failure.
    QCoro::Task<void> exportClip(QString id, double from, double to, QString destination,
                                 std::stop_token stop = {});

    // Makes a portable copy of a video at destination (only its first limit
    // seconds when given) for device sync. Refused with "Already sending"
    // while a copy of the id runs; its progress is portableActive()[id]
    // from start to end. Stopping ends a fetch and cancels a running job.
    // Errors: the resolver's, stream choice's and network errors unchanged;
    // "Copy failed: …" when the job fails with an error line or its result
    // is damaged; "This video's format (<code>) doesn't play on iPhone and
    // iPad." for another site's result of another codec; DownloadCancelled
    // for a stop before the job. Once touched, the destination is removed
    // after every failure but a failed copy of the download.
    QCoro::Task<Portable> downloadPortable(QString id, QString destination,
                                           std::optional<double> limit = std::nullopt,
                                           std::stop_token stop = {});
    // Cancels the transcoding job of a running copy (once); nothing while it
    // resolves or fetches.
    void cancelPortable(const QString& id);

    // ---- For the download job and portable copies ---------------------------

    // Stores the running download's record; a video that starts leaves the
    // queue.
    void setActive(const QString& id, Active record);
    void removeActive(const QString& id);
    // Whether cancel() was called for the id since the job last forgot it.
    bool isCancelled(const QString& id) const { return cancelled_.contains(id); }
    void forgetCancel(const QString& id) { cancelled_.remove(id); }
    void setPortableActive(QHash<QString, double> progress);
    QHash<QString, std::shared_ptr<trelix::Job>>& portableJobs() { return portableJobs_; }
    void setPortableProgress(const QString& id, double fraction);
    // Forgets the copy's progress and job.
    void endPortable(const QString& id);

signals:
    void activeChanged();
    void queueChanged();
    void failedChanged();
    void portableActiveChanged();

private:
    // A download record's video and path.
    struct Recorded {
        QString id;
        QString path;
    };
    std::vector<Recorded> recordedFiles() const;
    // The records whose file exists and is not intact; reads the files.
    static std::vector<Recorded> damaged(std::vector<Recorded> recorded);
    void repair(const std::vector<Recorded>& damagedFiles);
    QCoro::Task<> repairBrokenLater();

    void scheduleReconcile();
    QCoro::Task<> reconcileLater();
    // The watched downloads one reconcile may trash to make room, oldest
    // finish first: read from the library when room is first needed, then
    // used up in order (asking the library again for each video that needs
    // room made Download All quadratic in the library's size).
    struct Removable {
        struct Download {
            QString id;
            std::int64_t bytes = 0;
        };
        std::optional<std::vector<Download>> downloads;
        std::size_t next = 0;
    };
    // Trashes removable downloads not in keep, in order, until needed bytes
    // are freed; gives the bytes freed.
    std::int64_t freeUp(std::int64_t needed, const QSet<QString>& keep, Removable& removable);
    void pump();
    QCoro::Task<> runQueued(QString id, Quality quality);
    void setQueue(std::vector<Queued> queue);
    void setFailed(QHash<QString, QString> failed);

    Library& library_;
    Clock& clock_;
    StartJob start_;
    std::shared_ptr<trelix::FFmpeg> ffmpeg_;
    Sources sources_;

    QHash<QString, Active> active_;
    std::vector<Queued> queue_;
    QSet<QString> queuedIDs_; // the ids of queue_, for the views' per-row lookups
    QHash<QString, QString> failed_;
    std::optional<QString> running_;
    bool reconcileScheduled_ = false;
    QHash<QString, Quality> pendingQuality_;
    QSet<QString> cancelled_;
    bool paused_ = false;
    QHash<QString, double> portableActive_;
    QHash<QString, std::shared_ptr<trelix::Job>> portableJobs_;
    // Ends the delayed reconcile's wait when the manager goes.
    std::stop_source stop_;
    // Downloads a reconcile removes, trashed together when it ends.
    QStringList trashing_;
    // Throws files away off the window's thread; finishes at quit.
    std::unique_ptr<WriteQueue> disposals_;
};

} // namespace orvane
