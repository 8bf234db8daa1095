/*
 * Makes one MP4 at a destination path without encoding and returns its codec and height.
 * PortableCopy::run() claims the id through its progress entry, then lets a Copy choose between
 * two roads by the library entry. Both roads can resolve the video, create an empty destination,
 * hand a conversion to remux() and have the outcome checked; the second may copy a finished
 * download instead. Between steps check() turns a stop request or a vanished manager into
 * DownloadCancelled. Failures travel as exceptions to run(), which cleans up before passing them
 * on.
 */
#include "Downloads/PortableCopy.h"

#include "Downloads/DownloadJob.h"
#include "Downloads/DownloadRelay.h"
#include "Downloads/RemuxCheck.h"
#include "Downloads/RemuxSteps.h"
#include "Downloads/RunningJob.h"
#include "Downloads/StreamChoice.h"
#include "Downloads/TrackFetch.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Models/VideoKey.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Platform/Places/Places.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Resolver/ResolverError.h"
#include "Streams/DASHSynth.h"
#include "Trelix/FFmpeg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Portable = Downloads::Portable;

constexpr auto copyTickInterval = 300ms;
const QString damaged = QStringLiteral("Copy failed: the file came out damaged.");

bool isAccepted(const QString& code) {
    return std::find(Downloads::portableCodes.cbegin(), Downloads::portableCodes.cend(), code) !=
           Downloads::portableCodes.cend();
}

// Goes through encodeName() so that std::filesystem gets the same bytes for a name as Qt's own
// file calls.
std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// One copy of one video.
class Copy {
public:
    // Takes what it needs from the manager at once, while it surely exists. library_ and clock_
    // are plain references and must outlive the copy.
    Copy(Downloads& manager, QString id, QString destination, std::optional<double> limit,
         std::stop_token stop)
        : manager_(&manager), library_(manager.library()), clock_(manager.clock()),
          sources_(manager.sources()), ffmpeg_(manager.ffmpeg()), id_(std::move(id)),
          destination_(std::move(destination)), limit_(limit), stop_(std::move(stop)) {}

    QCoro::Task<Portable> go();

    // On every ending: no progress entry, no job, no fetch folder.
    void cleanUp() {
        // Unset when no fetch folder was made, as on the other-site road; then there is nothing to
        // remove.
        if (fetchFolder_)
            RemuxSteps::removeFolder(*fetchFolder_);
        if (manager_)
            manager_->endPortable(id_);
    }

private:
    // After every suspension: the manager still exists and nobody stopped.
    void check() const {
        if (!manager_ || stop_.stop_requested())
            throw DownloadCancelled();
    }
    QCoro::Task<Resolver::Resolved> resolve();
    QCoro::Task<Portable> siteRoad();
    QCoro::Task<Portable> otherSiteRoad();
    // Starts the job on the empty destination and waits for it; the
    // destination is removed unless the job succeeds.
    QCoro::Task<void> remux(const trelix::Conversion& conversion, RunningJob::EventHandler onEvent);
    // Throws the damaged-copy error, with the destination removed, when the
    // finished copy does not hold what was asked for.
    QCoro::Task<void> checkResult(RemuxExpectation expected);
    // Does nothing once the manager is gone, so callbacks may call it without a check of their
    // own.
    void progress(double fraction) {
        if (manager_)
            manager_->setPortableProgress(id_, fraction);
    }

    // Turns null when the manager is destroyed, which can happen during any suspension; test it
    // before each use.
    QPointer<Downloads> manager_;
    Library& library_;
    Clock& clock_;
    const Downloads::Sources sources_;
    const std::shared_ptr<trelix::FFmpeg> ffmpeg_;
    const QString id_;
    const QString destination_;
    const std::optional<double> limit_;
    const std::stop_token stop_;
    // Set once the folder has been made; it tells cleanUp() what to remove.
    std::optional<QString> fetchFolder_;
};

QCoro::Task<Portable> Copy::go() {
    const std::optional<LibraryEntry> entry = library_.entry(id_);
    if (entry && !entry->meta.isYouTube()) {
        auto road = otherSiteRoad();
        co_return co_await std::move(road);
    }
    auto road = siteRoad();
    co_return co_await std::move(road);
}

// The check after the await keeps a copy stopped meanwhile from going on to update the library,
// which both roads do next.
QCoro::Task<Resolver::Resolved> Copy::resolve() {
    Engine& engine = sources_.engine ? *sources_.engine : Engine::shared();
    auto resolving = Resolver::resolve(library_.source(id_), engine, sources_.resolve);
    Resolver::Resolved resolved = co_await std::move(resolving);
    check();
    co_return resolved;
}

QCoro::Task<Portable> Copy::siteRoad() {
    auto resolving = resolve();
    const Resolver::Resolved resolved = co_await std::move(resolving);
    library_.update(id_, true, [&resolved](LibraryEntry& entry) {
        entry.meta = resolved.meta;
        entry.captions = resolved.captions;
    });
    const StreamChoice::DASHChoice choice =
        Downloads::choosePortable(resolved.portable, resolved.meta.language);
    std::vector<DASHTrack> tracks = TrackFetch::tracks(choice);
    Log::info(QStringLiteral("iCloud copy %1 → %2 %3 + audio %4")
                  .arg(id_, choice.video.id, choice.video.codecs,
                       choice.audio ? choice.audio->id : QStringLiteral("-")));

    // Made fresh and private: a leftover of an earlier run is never reused.
    const QString folder = PortableCopy::fetchFolder(id_);
    RemuxSteps::makeFreshFolder(folder);
    // Noted before the fetch starts, so that cleanUp() removes the folder when the fetch throws.
    fetchFolder_ = folder;

    auto fetching = TrackFetch::fetch(std::move(tracks), folder,
                                      {.dash = sources_.dash ? *sources_.dash : DASHSynth::shared(),
                                       .clock = clock_,
                                       .limit = limit_,
                                       .parallel = PortableCopy::parallel,
                                       .chunk = PortableCopy::chunk,
                                       .tickInterval = copyTickInterval,
                                       .stop = stop_,
                                       .check = [this] { check(); },
                                       .progressed =
                                           [this](double share, double) {
                                               // The fetch fills only the first part of the bar:
                                               // with fetchShare at 0.95, a share of 0.5 shows as
                                               // 0.475. The remux on this road reports no progress
                                               // of its own.
                                               progress(share * PortableCopy::fetchShare);
                                           }});
    std::vector<trelix::Input> inputs = co_await std::move(fetching);
    // Worked out before inputs is moved away below. Two inputs mean that the sound has a file of
    // its own, so the finished copy must have a sound track; streamCopy() maps the audio by the
    // same count.
    const RemuxExpectation expected{inputs.size() >= 2,
                                    RemuxCheck::expectedLength(limit_, resolved.meta.duration)};
    // createEmpty() refuses a name that is taken, so an older file has to go first.
    RemuxSteps::removeFile(destination_);
    RemuxSteps::createEmpty(destination_);
    // The limit given to the fetch is applied again here as a cut of the output; without a limit
    // the whole length is copied.
    const trelix::Conversion conversion = RemuxSteps::streamCopy(
        std::move(inputs), destination_, resolved.meta, std::nullopt,
        limit_ ? std::optional(trelix::TimeRange::first(*limit_)) : std::nullopt);
    // Only the transcoder's errors are reworded; others, such as a cancellation, pass through as
    // they are. remux() has already removed the destination by then.
    try {
        auto remuxing = remux(conversion, {});
        co_await std::move(remuxing);
    } catch (const trelix::FFmpegError& error) {
        // The transcoder's words as they are.
        if (const std::optional<QString> line = RemuxSteps::lastErrorLine(error))
            throw ResolverError::failed(QStringLiteral("Copy failed: ") + *line);
        throw;
    }
    auto checking = checkResult(expected);
    co_await std::move(checking);
    // Codec and height come from the chosen track, not from the file; the other road has to read
    // them back.
    co_return Portable{choice.video.codecs, choice.video.height};
}

// The destination goes first because both ways of filling it need the name free: copy_file()
// without options fails on an existing target, and createEmpty() refuses one.
QCoro::Task<Portable> Copy::otherSiteRoad() {
    RemuxSteps::removeFile(destination_);
    // A limited copy skips the local download, as copying the file would bring the whole video; it
    // is cut from the site's stream instead.
    if (!limit_) {
        if (const std::optional<QString> file = Downloads::localFile(library_, id_)) {
            auto reading = Downloads::videoCodec(*file);
            const std::optional<VideoCodec> codec = co_await std::move(reading);
            check();
            // A download in another codec, or one whose codec can't be read, isn't an error: the
            // road goes on to the site's own file.
            if (codec && isAccepted(codec->code)) {
                // A whole video's bytes: copied on a worker. Throws the file
                // system's error when the copy fails.
                auto copying =
                    runOnWorker([from = nativePath(*file), to = nativePath(destination_)] {
                        std::filesystem::copy_file(from, to);
                    });
                co_await std::move(copying);
                check();
                co_return Portable{codec->code, codec->height};
            }
        }
    }

    auto resolving = resolve();
    const Resolver::Resolved resolved = co_await std::move(resolving);
    library_.update(id_, true, [&resolved](LibraryEntry& entry) {
        entry.meta = resolved.meta;
        entry.captions = resolved.captions;
        entry.stream = resolved.stream;
    });
    const StreamRef& stream = resolved.stream;
    // An unset direct counts as false, so a stream not known to be direct ends here.
    if (!stream.direct.value_or(false))
        throw ResolverError::noPlayableStream();
    auto choosing = Downloads::directInputs(stream, Downloads::Quality::compatible,
                                            resolved.meta.language, std::nullopt);
    std::vector<trelix::Input> inputs = co_await std::move(choosing);
    check();
    // Cookie and Authorization never enter an argument list: the job reads
    // the file through a loopback relay that adds them.
    std::unique_ptr<DownloadRelay> relay;
    // Replaces the inputs chosen above with the relay's address. relay is declared outside this
    // block because it must live until the remux that reads through it has ended.
    if (!stream.isHLS && !resolved.privateHeaders.empty()) {
        relay = std::make_unique<DownloadRelay>(
            ResourceLoader::shared(), *RemuxSteps::webURL(stream.url), resolved.requestHeaders());
        inputs = {RemuxSteps::remoteInput(relay->address(), std::nullopt)};
    }

    // No sound track is demanded on this road, however many inputs there are, so a silent video
    // passes.
    const RemuxExpectation expected{false,
                                    RemuxCheck::expectedLength(limit_, resolved.meta.duration)};
    RemuxSteps::createEmpty(destination_);
    const trelix::Conversion conversion = RemuxSteps::streamCopy(
        std::move(inputs), destination_, resolved.meta, std::nullopt,
        limit_ ? std::optional(trelix::TimeRange::first(*limit_)) : std::nullopt);
    // The fraction is measured against the limit when there is one. With a limit of 60, 30 encoded
    // seconds report 0.5; a total of zero or NaN fails the test in watch and reports nothing.
    const double total = limit_.value_or(resolved.meta.duration);
    const auto watch = [this, total](const trelix::JobEvent& event) {
        const auto* progressed = std::get_if<trelix::Progress>(&event);
        if (!progressed || !progressed->encodedDuration || !(total > 0))
            return;
        // Held at 1.0, as the encoded time may run past the total: 12 seconds against a limit of
        // 10 would give 1.2.
        progress(std::min(*progressed->encodedDuration / total, 1.0));
    };
    try {
        auto remuxing = remux(conversion, watch);
        co_await std::move(remuxing);
    } catch (const trelix::FFmpegError& error) {
        // Prefers a log line that can be put in plain words, whereas the site road passes on the
        // last error line unchanged.
        if (const std::optional<QString> line = RemuxSteps::telling(error))
            throw ResolverError::failed(QStringLiteral("Copy failed: ") + Downloads::plain(*line));
        throw;
    }
    auto checking = checkResult(expected);
    co_await std::move(checking);
    // What the site's file holds is settled only now, from the finished copy. A codec that can't
    // be read counts as damage, one outside the accepted list as an unsuitable format, and both
    // remove the file before throwing.
    auto reading = Downloads::videoCodec(destination_);
    const std::optional<VideoCodec> codec = co_await std::move(reading);
    if (!codec) {
        RemuxSteps::removeFile(destination_);
        throw ResolverError::failed(damaged);
    }
    if (!isAccepted(codec->code)) {
        RemuxSteps::removeFile(destination_);
        throw ResolverError::failed(QStringLiteral("This video's format (") + codec->code +
                                    QStringLiteral(") doesn't play on iPhone and iPad."));
    }
    co_return Portable{codec->code, codec->height};
}

// Belongs after remux() has returned, since a worker reads the finished file here.
QCoro::Task<void> Copy::checkResult(RemuxExpectation expected) {
    auto checking = RemuxCheck::holdsAsync(destination_, expected);
    const bool holds = co_await std::move(checking);
    if (!holds) {
        RemuxSteps::removeFile(destination_);
        throw ResolverError::failed(damaged);
    }
}

// conversion is a reference kept across suspensions, so the caller must hold the object until this
// task has ended. onEvent may be empty, as on the site road.
QCoro::Task<void> Copy::remux(const trelix::Conversion& conversion,
                              RunningJob::EventHandler onEvent) {
    std::shared_ptr<trelix::Job> job;
    try {
        job = ffmpeg_->startConversion(conversion);
    } catch (...) {
        // An empty file would pass for a copy to whoever looks next.
        RemuxSteps::removeFile(destination_);
        throw;
    }
    // Listed under the id while it runs, so that the manager can find the job. The manager may
    // already be gone, and the job is awaited all the same.
    if (manager_)
        manager_->portableJobs().insert(id_, job);
    RunningJob running(job, std::move(onEvent));
    RunningJob::Waiting waiting = running.outcome(stop_);
    const trelix::JobOutcome outcome = co_await std::move(waiting);
    running.stopEvents();
    // The file is removed before the throw, so the callers' handlers only have to word the
    // message.
    if (!outcome.succeeded()) {
        RemuxSteps::removeFile(destination_);
        throw *outcome.error();
    }
}

} // namespace

// The id becomes part of a path that is later deleted with all its contents, which is why run()
// tests its form before a Copy exists.
QString PortableCopy::fetchFolder(const QString& id) {
    return Places::temporary() + QStringLiteral("/orvane-icloud-") + id;
}

// The strings and the stop token are taken by value, so they live in the coroutine's frame.
// manager is a reference and is used directly only before the first co_await; after that Copy goes
// through its QPointer.
QCoro::Task<Downloads::Portable> PortableCopy::run(Downloads& manager, QString id,
                                                   QString destination, std::optional<double> limit,
                                                   std::stop_token stop) {
    // Decided before anything is awaited: a second request never slips in.
    if (manager.portableActive().contains(id))
        throw ResolverError::failed(QStringLiteral("Already sending"));
    // An id that is no video key never names a folder.
    if (!VideoKey::isWellFormed(id))
        throw ResolverError::failed(QStringLiteral("Unknown video"));
    // Claims the id for the test above. From here on each ending has to pass cleanUp(), or the id
    // would stay listed as being sent.
    manager.setPortableProgress(id, 0);
    Copy copy(manager, id, std::move(destination), limit, std::move(stop));
    // Held back so that success and failure share one clean-up, done before the caller sees
    // either; a retry made on the error then finds the id released.
    std::exception_ptr failure;
    Portable result;
    try {
        auto going = copy.go();
        result = co_await std::move(going);
    } catch (...) {
        failure = std::current_exception();
    }
    copy.cleanUp();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace orvane
