/*
 * Runs the download checks in sequence against one manager: every quality, the queue, offline
 * playback and a clip. Failures of a download, an export or a probe are caught and reported as
 * failed checks, so that the steps after them still run. The file of the compatible quality links
 * two steps: qualityChecks tells whether this run wrote it, and only then does offlineChecks point
 * the library at it. Container facts come from a probe, while decodes shows that pictures and
 * sound really come out. Download records the checks put in the library are cleared again.
 */
#include "SelfTest/DownloadChecks.h"

#include "Downloads/Downloads.h"
#include "Downloads/VideoCodec.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Player/PlayerModel.h"
#include "SelfTest/CheckText.h"
#include "SelfTest/DecodeCheck.h"
#include "SelfTest/RunConditions.h"
#include "SelfTest/SelfTestFiles.h"
#include "SelfTest/SelfTestWait.h"
#include "Shell/PreviewImages.h"
#include "Trelix/FFmpeg.h"
#include "Trelix/MediaInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace orvane {

VideoMeta DownloadCheckInputs::defaultQueueVideo() {
    VideoMeta meta;
    meta.id = QStringLiteral("jNQXAC9IVRw");
    meta.title = QStringLiteral("Me at the zoo");
    meta.channel = QStringLiteral("jawed");
    meta.duration = 19;
    return meta;
}

namespace SelfTest {
namespace {

// An empty folder means the self-test's temporary place; otherwise the name is resolved inside the
// given folder.
QString filePath(const QString& folder, const QString& name) {
    return folder.isEmpty() ? SelfTestFiles::temporaryPath(name) : QDir(folder).filePath(name);
}

// Duration and tracks from the transcoding client's probe, the codec from
// the file's boxes, the size from the file system. Throws what the probe
// throws.
QCoro::Task<DownloadedFile> inspect(std::shared_ptr<trelix::FFmpeg> ffmpeg, QString path) {
    // The probe blocks, so it runs on a worker. The lambda copies the client and path, and the
    // coroutine resumes with the result or with the probe's exception.
    auto probing = runOnWorker([ffmpeg, path] { return ffmpeg->probe(path.toStdString()); });
    const trelix::MediaInfo info = co_await std::move(probing);
    DownloadedFile file;
    file.duration = info.duration().value_or(0);
    const std::vector<trelix::MediaStream> video = info.videoStreams();
    file.hasVideo = !video.empty();
    file.hasAudio = !info.audioStreams().empty();
    // Without a video stream the picture size and codec keep their defaults and the file's boxes
    // are not read. A codec that can't be named is shown as "-".
    if (file.hasVideo) {
        file.width = static_cast<int>(video.front().width().value_or(0));
        file.height = static_cast<int>(video.front().height().value_or(0));
        auto reading = Downloads::videoCodec(path);
        const std::optional<VideoCodec> codec = co_await std::move(reading);
        file.codec = RunConditions::codecText(codec).value_or(QStringLiteral("-"));
    }
    file.bytes = QFileInfo(path).size();
    co_return file;
}

QCoro::Task<double> probedDuration(std::shared_ptr<trelix::FFmpeg> ffmpeg, QString path) {
    auto probing = runOnWorker([ffmpeg, path] { return ffmpeg->probe(path.toStdString()); });
    const trelix::MediaInfo info = co_await std::move(probing);
    co_return info.duration().value_or(0);
}

QString playbackDetail(bool intact, const DecodeResult& decoded) {
    return QStringLiteral("intact: %1 \u00b7 %2 frames in 20s \u00b7 sound level %3 \u00b7 %4")
        .arg(intact ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(decoded.frames)
        .arg(fixed(decoded.rms, 3), decoded.status);
}

// Whether this run wrote the compatible file.
QCoro::Task<bool> qualityChecks(RunContext& run, Downloads& downloads, double limit,
                                const DownloadCheckInputs& inputs) {
    bool compatibleWritten = false;
    // Each quality gets up to two checks, one for the file and one for its playback. The output
    // name is built from the quality, and downloadChecks relies on that name for the compatible
    // file.
    for (const DownloadQuality quality : allDownloadQualities) {
        const QString name = QStringLiteral("download ") + rawValue(quality);
        const QString destination =
            filePath(inputs.folder,
                     QStringLiteral("orvane-dl-") + rawValue(quality) + QStringLiteral(".mp4"));
        const Date started = run.clock.now();
        std::exception_ptr failure;
        QString path;
        DownloadedFile file;
        try {
            auto downloading = downloads.start(run.video.id, quality, limit, destination);
            path = co_await std::move(downloading);
            auto inspecting = inspect(downloads.ffmpeg(), path);
            file = co_await std::move(inspecting);
        } catch (...) {
            // The exception is stored and reported after the block. A failed quality then gives
            // one failed check, skips the playback check and lets the next quality start.
            failure = std::current_exception();
        }
        if (failure) {
            run.check(name, false, errorText(failure));
            continue;
        }
        // The manager returns the path it wrote. Only a file that exists at exactly the requested
        // place counts, since that is where offline playback will look.
        if (quality == DownloadQuality::compatible)
            compatibleWritten =
                QFileInfo(path) == QFileInfo(destination) && QFileInfo::exists(path);
        // The time covers the download and the inspection, but not the decoding below.
        const double elapsed = run.clock.now().secondsSince(started);
        // The length may differ from the limit by less than 3 seconds either way: with a limit of
        // 60, a file of 57.5 passes and one of 63 fails.
        run.check(name, std::abs(file.duration - limit) < 3 && file.hasVideo && file.hasAudio,
                  downloadDetail(file, elapsed));

        auto decoding = decodes(downloads.ffmpeg(), path, 20);
        const DecodeResult decoded = co_await std::move(decoding);
        const bool intact = Downloads::isIntact(path);
        // 200 pictures in 20 seconds is an average of 10 a second, and an rms above 0.005 rules
        // out a silent track. The status must be "ok" as well, because a decode that breaks off
        // late can still reach both numbers.
        run.check(name + QStringLiteral(" plays"),
                  intact && decoded.frames >= 200 && decoded.rms > 0.005f &&
                      decoded.status == QStringLiteral("ok"),
                  playbackDetail(intact, decoded));
    }
    co_return compatibleWritten;
}

QCoro::Task<> queueCheck(RunContext& run, Downloads& downloads, VideoMeta fixture) {
    Library& library = run.model.library();
    const QString id = fixture.id;
    // Remembers whether the entry is this check's own, so that the last step removes it only then.
    const bool added = !library.entry(id).has_value();
    if (added)
        library.add(fixture);
    // An existing download is left alone: the clean-up at the end would otherwise clear its record
    // and could delete its file.
    if (const std::optional<LibraryEntry> entry = library.entry(id); entry && entry->download) {
        run.reporter.info(QStringLiteral("skip download through the queue: \u201c") +
                          fixture.title + QStringLiteral("\u201d is already downloaded"));
        co_return;
    }
    const Date started = run.clock.now();
    downloads.request(id);
    // A download the manager gave up on is not recorded later: the wait
    // ends there.
    const RunConditions::Condition recordedNow =
        RunConditions::downloadRecorded(run.model, downloads, id);
    // The wait ends on success, on failure or when its time is up. Its result is not used; the
    // condition is asked again afterwards, so both other endings count as not recorded.
    auto waiting = wait(run.clock, 120, [&downloads, id, recordedNow] {
        return recordedNow() || downloads.failed().contains(id);
    });
    co_await std::move(waiting);
    const bool recorded = recordedNow();
    const double elapsed = run.clock.now().secondsSince(started);
    const std::optional<LibraryEntry> entry = library.entry(id);
    const std::optional<DownloadInfo> record = entry ? entry->download : std::nullopt;
    double duration = 0;
    try {
        // Without a record the probe is given the root folder, which is no media file. The check
        // fails in that case anyway, because it also requires a record.
        auto probing =
            probedDuration(downloads.ffmpeg(), record ? record->path : QStringLiteral("/"));
        duration = co_await std::move(probing);
    } catch (...) {
        // An unreadable file counts as no video.
        duration = 0;
    }
    QString outcome = QStringLiteral("-");
    // A failure reason takes precedence over a file name in the detail; with neither, the dash
    // stays.
    if (downloads.failed().contains(id))
        outcome = downloads.failed().value(id);
    else if (record)
        outcome = QFileInfo(record->path).fileName();
    // The length must lie strictly between 17 and 21 seconds. The 19 is the duration of the
    // default queue video, so a different queueVideo has to be about as long. The id must also
    // have left the library's list of requests.
    run.check(QStringLiteral("download through the queue"),
              recorded && std::abs(duration - 19) < 2 && record && record->bytes > 0 &&
                  !library.org().requested.contains(id),
              QStringLiteral("%1s video, %2, in %3s \u00b7 %4")
                  .arg(fixed(duration, 0), fmtBytes(record ? record->bytes : 0), fixed(elapsed, 1),
                       outcome));

    // Only a file the download manager put in its folder is removed.
    if (record && isInside(Downloads::folder(), record->path))
        QFile::remove(record->path);
    // The record goes even when the file was outside the manager's folder and was kept. An entry
    // that existed before the check stays in the library without a download.
    library.update(id, true, [](LibraryEntry& each) { each.download.reset(); });
    if (added)
        library.remove(id);
}

QCoro::Task<> offlineChecks(RunContext& run, QString path) {
    PlayerModel& model = run.model;
    Library& library = model.library();
    const Date now = run.clock.now();
    // The record is written by hand, so this step tests playback from a file without going through
    // the manager's queue. It has to be in place before open is called.
    library.update(run.video.id, true, [&path, now](LibraryEntry& entry) {
        entry.download = DownloadInfo{path, DownloadQuality::compatible, 0, now};
        entry.position = 10;
    });
    // togglePlay is called only while something plays; on a paused model it would start playback
    // instead of stopping it.
    if (model.isPlaying())
        model.togglePlay();
    auto opening = model.open(run.video.id);
    co_await std::move(opening);
    auto playing = wait(run.clock, 10, RunConditions::playingOffline(model));
    const bool played = co_await std::move(playing);
    const std::optional<QUrl> source = model.player().currentURL();
    // Both halves are needed: playback that started from a network address would not show that the
    // downloaded file was used.
    const bool local = source && source->isLocalFile();
    run.check(QStringLiteral("offline playback"), local && played,
              QStringLiteral("local file: ") +
                  (local ? QStringLiteral("true") : QStringLiteral("false")) +
                  QStringLiteral(", t=") + fixed(model.currentTime(), 1));

    PreviewImages& previews = run.previews ? *run.previews : PreviewImages::shared();
    auto framing = previews.frame(path, 8);
    const std::optional<QImage> image = co_await std::move(framing);
    run.check(QStringLiteral("timeline preview (downloaded file)"), image && image->width() > 0,
              RunConditions::frameText(image).value_or(QStringLiteral("no frame")));
    // Only the record is cleared, after playback and the preview have both used the path; the file
    // itself is not removed here.
    library.update(run.video.id, true, [](LibraryEntry& entry) { entry.download.reset(); });
}

QCoro::Task<> clipCheck(RunContext& run, Downloads& downloads, QString folder) {
    const QString clip = filePath(folder, QStringLiteral("orvane-clip.mp4"));
    const Date started = run.clock.now();
    std::exception_ptr failure;
    double duration = 0;
    try {
        // The range from 120 to 140 asks for 20 seconds of video. The check below accepts a length
        // from 19 up to, but not including, 32 seconds, so a clip somewhat longer than asked still
        // passes.
        auto exporting = downloads.exportClip(run.video.id, 120, 140, clip);
        co_await std::move(exporting);
        auto probing = probedDuration(downloads.ffmpeg(), clip);
        duration = co_await std::move(probing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The decoding can't be awaited inside a catch handler, and it makes sense only for a finished
    // clip, so the two outcomes part here, after the try block.
    if (failure) {
        run.check(QStringLiteral("clip export"), false, errorText(failure));
    } else {
        auto decoding = decodes(downloads.ffmpeg(), clip, 20);
        const DecodeResult decoded = co_await std::move(decoding);
        const double elapsed = run.clock.now().secondsSince(started);
        const QFileInfo info(clip);
        run.check(QStringLiteral("clip export"),
                  duration >= 19 && duration < 32 && decoded.frames > 199 && decoded.rms > 0.005f,
                  QStringLiteral("%1s clip in %2s \u00b7 %3 \u00b7 %4 frames, sound %5")
                      .arg(fixed(duration, 1), fixed(elapsed, 1),
                           fmtBytes(info.exists() ? info.size() : 0))
                      .arg(decoded.frames)
                      .arg(fixed(decoded.rms, 3)));
    }
    // Reached on both paths, so a clip left half written by a failed export is removed too; if
    // there is none, the call does nothing.
    QFile::remove(clip);
}

} // namespace

QString downloadDetail(const DownloadedFile& file, double elapsed) {
    // A clock that shows no time passed would divide by zero, so the speed is then given as 0.
    // Otherwise 60 seconds fetched in 12 is 5 times realtime.
    const double realtime = elapsed > 0 ? file.duration / elapsed : 0;
    return QStringLiteral("%1s of video in %2s (%3\u00d7 realtime) \u00b7 %4x%5 %6 %7 \u00b7 %8 MB")
        .arg(fixed(file.duration, 0), fixed(elapsed, 1), fixed(realtime, 0))
        .arg(file.width)
        .arg(file.height)
        .arg(file.codec, file.hasAudio ? QStringLiteral("+ audio") : QStringLiteral("no audio"),
             fixed(static_cast<double>(file.bytes) / 1000000.0, 1));
}

// Both paths are made canonical, which resolves links and "..", and gives an empty text for a path
// that doesn't exist. The added slash keeps a neighbour out: /a/down is no parent of
// /a/downloads/x.mp4. The folder itself doesn't count as inside.
bool isInside(const QString& folder, const QString& path) {
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    return !base.isEmpty() && !target.isEmpty() && target.startsWith(base + QLatin1Char('/'));
}

QCoro::Task<> downloadChecks(RunContext& run, Downloads& downloads, double limit,
                             DownloadCheckInputs inputs) {
    // Each step is awaited before the next begins, as they share the library and the player. The
    // run and the manager are held by reference and must outlive this coroutine.
    auto qualities = qualityChecks(run, downloads, limit, inputs);
    const bool compatibleWritten = co_await std::move(qualities);
    auto queue = queueCheck(run, downloads, inputs.queueVideo);
    co_await std::move(queue);
    // A file an earlier run left under the same name proves nothing.
    if (compatibleWritten) {
        auto offline =
            offlineChecks(run, filePath(inputs.folder, QStringLiteral("orvane-dl-compatible.mp4")));
        co_await std::move(offline);
    }
    auto clipping = clipCheck(run, downloads, inputs.folder);
    co_await std::move(clipping);
}

} // namespace SelfTest
} // namespace orvane
