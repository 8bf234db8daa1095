/*
 * Turns a library id and a time range into trimmed inputs for one stream-copying job, then checks
 * the file that the job leaves. run() prefers the finished local file and otherwise hands a stored
 * or freshly resolved stream to streamInputs(), which gives back inputs that all share the same
 * window. Only once the inputs are known is the destination cleared and created, so an earlier
 * failure leaves an older file there alone. After that, a failed job or a failed check removes the
 * destination before the error leaves as an exception.
 */
#include "Downloads/ClipExport.h"

#include "Downloads/DownloadJob.h"
#include "Downloads/DownloadRelay.h"
#include "Downloads/RemuxCheck.h"
#include "Downloads/RemuxSteps.h"
#include "Downloads/RunningJob.h"
#include "Downloads/StreamChoice.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Resolver/ResolverError.h"
#include "Trelix/FFmpeg.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace orvane {
namespace {

using Quality = DownloadQuality;

// Called after the awaits that come before the job: a step may return normally although stop was
// requested meanwhile, and the export would go on to change the library or the destination.
void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw DownloadCancelled();
}

// "%.0f": without a decimal point or grouping, the same in every locale.
QString wholeSeconds(double seconds) {
    // Used for the log only. A number too long for the buffer is cut short, as snprintf never
    // writes past the size it is given.
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.0f", seconds);
    return QString::fromLatin1(text.data());
}

// What the job reads, and the relay that must live as long as the job.
struct ClipInputs {
    // The picture comes first and separate sound second; a lone input has to supply both.
    std::vector<trelix::Input> inputs;
    std::unique_ptr<DownloadRelay> relay;
};

// DASH is tried first, then a direct address, then an HLS playlist; a stream that is none of these
// is refused. The stream, headers and language are references used across awaits, so the caller
// must keep them alive until the task ends, as run() does by awaiting it with them in its own
// frame.
QCoro::Task<ClipInputs> streamInputs(const StreamRef& stream,
                                     const std::map<QString, QString>& privateHeaders,
                                     const std::optional<QString>& language,
                                     trelix::TimeRange window, std::stop_token stop) {
    ClipInputs result;
    if (stream.dash) {
        const StreamChoice::DASHChoice choice =
            StreamChoice::chooseDASH(*stream.dash, Quality::compatible, language);
        std::vector<DASHTrack> tracks{choice.video};
        if (choice.audio)
            tracks.push_back(*choice.audio);
        // Only web addresses reach the job: anything else could name a
        // local file or another protocol.
        for (const DASHTrack& track : tracks)
            if (const std::optional<QUrl> url = RemuxSteps::webURL(track.url))
                result.inputs.push_back(RemuxSteps::remoteInput(*url, window));
        // Tracks were chosen, but none of them had a web address.
        if (result.inputs.empty())
            throw ResolverError::noPlayableStream();
        co_return result;
    }
    // A missing flag counts as not direct. A direct stream can be HLS as well, and then it gets no
    // relay.
    if (stream.direct.value_or(false)) {
        auto choosing = StreamChoice::directInputs(stream, Quality::compatible, language, window);
        result.inputs = co_await std::move(choosing);
        throwIfStopped(stop);
        // Cookie and Authorization never enter an argument list: the job
        // reads the file through a loopback relay that adds them.
        if (!stream.isHLS && !privateHeaders.empty()) {
            std::map<QString, QString> all = stream.headers.value_or(std::map<QString, QString>{});
            // Private values win: a name found in both maps ends up with the private one.
            for (const auto& [name, value] : privateHeaders)
                all.insert_or_assign(name, value);
            result.relay = std::make_unique<DownloadRelay>(
                ResourceLoader::shared(), *RemuxSteps::webURL(stream.url), std::move(all));
            // Replaces whatever directInputs() chose, so the job sees the loopback address alone.
            result.inputs = {RemuxSteps::remoteInput(result.relay->address(), window)};
        }
        co_return result;
    }
    if (!stream.isHLS)
        throw ResolverError::noPlayableStream();

    const std::optional<QUrl> url = RemuxSteps::webURL(stream.url);
    if (!url)
        throw ResolverError::noPlayableStream();
    HttpRequest request;
    request.url = *url;
    request.stop = stop;
    auto fetching = Http::fetchAsync(std::move(request));
    const HttpResponse response = co_await std::move(fetching);
    throwIfStopped(stop);
    const StreamChoice::Pick pick =
        StreamChoice::choose(QString::fromUtf8(response.body), *url, Quality::compatible, language);
    result.inputs.push_back(RemuxSteps::remoteInput(pick.video, window));
    if (pick.audio)
        result.inputs.push_back(RemuxSteps::remoteInput(*pick.audio, window));
    co_return result;
}

// The job's failure in the user's words, once the destination is gone.
[[noreturn]] void failClip(const QString& destination, std::exception_ptr failure) {
    // Removal comes first because every path below leaves by an exception.
    RemuxSteps::removeFile(destination);
    try {
        // Rethrowing recovers the stored exception's type. Anything but an FFmpegError passes
        // straight through, and an FFmpegError without a telling line leaves unchanged.
        std::rethrow_exception(failure);
    } catch (const trelix::FFmpegError& error) {
        if (const std::optional<QString> line = RemuxSteps::telling(error))
            throw ResolverError::failed(QStringLiteral("The clip couldn't be saved: ") +
                                        Downloads::plain(*line));
        throw;
    }
}

} // namespace

trelix::TimeRange ClipExport::window(double from, double to) {
    const double start = std::max(from, 0.0);
    // The second value is a length, not an end: from -5 to 10 gives start 0 and length 10, where
    // to - from would give 15.
    return {start, to - start};
}

QCoro::Task<void> ClipExport::run(Downloads& manager, QString id, double from, double to,
                                  QString destination, std::stop_token stop) {
    // The library and the clock outlive the manager; the rest is copied so
    // that the export does not depend on the manager once started.
    Library& library = manager.library();
    Clock& clock = manager.clock();
    const Downloads::Sources sources = manager.sources();
    const std::shared_ptr<trelix::FFmpeg> ffmpeg = manager.ffmpeg();

    const std::optional<LibraryEntry> entry = library.entry(id);
    // Finiteness needs its own test, since an infinite end would pass from < to. Equal ends are
    // refused too.
    if (!entry || !std::isfinite(from) || !std::isfinite(to) || !(from < to))
        throw ResolverError::failed(QStringLiteral("Nothing to export"));
    const trelix::TimeRange clipWindow = window(from, to);
    // The tags come from the entry as it was asked for, also when a resolve
    // below brings newer metadata.
    const VideoMeta meta = entry->meta;

    ClipInputs chosen;
    if (const std::optional<QString> file = Downloads::localFile(library, id)) {
        chosen.inputs.emplace_back(std::filesystem::path(QFile::encodeName(*file).toStdString()),
                                   clipWindow);
    } else {
        StreamRef stream;
        std::map<QString, QString> privateHeaders;
        const std::optional<StreamRef>& stored = entry->stream;
        // The comparison is strict: a stream with exactly 900 seconds left is resolved again, one
        // with 901 can be reused. privateHeaders stays empty on this branch, hence the demand that
        // the stream be self-contained.
        if (stored && clock.now().addingSeconds(reuseMargin) < stored->expires &&
            stored->isSelfContained()) {
            stream = *stored;
        } else {
            Engine& engine = sources.engine ? *sources.engine : Engine::shared();
            auto resolving = Resolver::resolve(library.source(id), engine, sources.resolve);
            const Resolver::Resolved resolved = co_await std::move(resolving);
            throwIfStopped(stop);
            stream = resolved.stream;
            privateHeaders = resolved.privateHeaders;
            // Stored so that a later export or download can reuse the stream; the private headers
            // are not written here.
            library.update(id, true, [&resolved](LibraryEntry& e) {
                e.stream = resolved.stream;
                e.meta = resolved.meta;
            });
        }
        auto choosing = streamInputs(stream, privateHeaders, meta.language, clipWindow, stop);
        // chosen stays in this frame until the export ends, which keeps the relay alive while the
        // job reads through it.
        chosen = co_await std::move(choosing);
        throwIfStopped(stop);
    }

    // The clip runs to the video's end at most, when its length is known.
    const RemuxExpectation expected{
        chosen.inputs.size() >= 2,
        RemuxCheck::expectedLength(clipWindow.duration,
                                   meta.duration > 0 ? meta.duration - clipWindow.start.value_or(0)
                                                     : 0)};
    RemuxSteps::removeFile(destination);
    RemuxSteps::createEmpty(destination);
    // The inputs are moved away here, so their count had to be read for expected beforehand. The
    // last argument, a limit on the output, stays empty because each input is already cut to the
    // window.
    const trelix::Conversion conversion =
        RemuxSteps::streamCopy(std::move(chosen.inputs), destination, meta, from, std::nullopt);
    Log::info(
        QStringLiteral("clip %1 %2–%3 → %4")
            .arg(id, wholeSeconds(from), wholeSeconds(to), QFileInfo(destination).fileName()));

    std::shared_ptr<trelix::Job> job;
    try {
        job = ffmpeg->startConversion(conversion);
    } catch (...) {
        // failClip() never returns, so the code below runs only with a started job.
        failClip(destination, std::current_exception());
    }
    RunningJob running(job, {});
    RunningJob::Waiting waiting = running.outcome(stop);
    const trelix::JobOutcome outcome = co_await std::move(waiting);
    // The destination exists by now, so a job error goes through failClip() instead of being
    // thrown directly, which would leave a partial file behind.
    if (!outcome.succeeded())
        failClip(destination, std::make_exception_ptr(*outcome.error()));
    auto checking = RemuxCheck::holdsAsync(destination, expected);
    // A job can report success and still leave a short file, for instance when an input that timed
    // out is taken as complete.
    if (!co_await std::move(checking)) {
        RemuxSteps::removeFile(destination);
        throw ResolverError::failed(QStringLiteral("The clip came out damaged."));
    }
}

} // namespace orvane
