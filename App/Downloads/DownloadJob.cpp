#include "Downloads/DownloadJob.h"

#include "Downloads/DownloadRelay.h"
#include "Downloads/HelperQuarantine.h"
#include "Downloads/RemuxCheck.h"
#include "Downloads/RemuxSteps.h"
#include "Downloads/RunningJob.h"
#include "Downloads/StreamChoice.h"
#include "Downloads/TrackFetch.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Models/VideoKey.h"
#include "Platform/Async/Clock.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Places/Places.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Resolver/ResolverError.h"
#include "Streams/DASHSynth.h"
#include "Trelix/FFmpeg.h"
#include "Trelix/RemoteInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr auto jobTickInterval = 250ms;
// How long past the read time-out a copy may stand still before the job
// gives it up itself: the HLS demuxer passes over a segment that timed out
// without a word, so a server that stalls every segment would never end it.
constexpr auto stallGrace = 2s;

const QString stoppedSending = QStringLiteral("Download failed: the server stopped sending.");

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::map<std::string, std::string> storedHeaders(const StreamRef& stream) {
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : stream.headers.value_or(std::map<QString, QString>{}))
        fields.insert_or_assign(name.toStdString(), value.toStdString());
    return fields;
}

// One run of the job for one video.
class Run {
public:
    Run(QPointer<Downloads> manager, const DownloadJobOptions& options, QString id,
        DownloadQuality quality, std::optional<double> limit, std::optional<QString> destination,
        LibraryEntry snapshot, std::stop_token stop)
        : manager_(std::move(manager)), options_(options), library_(manager_->library()),
          clock_(manager_->clock()), id_(std::move(id)), quality_(quality), limit_(limit),
          destination_(std::move(destination)), snapshot_(std::move(snapshot)),
          stop_(std::move(stop)) {}

    QCoro::Task<QString> go();

    // On every exit: the fetch folder goes, and the hidden copy unless it
    // was put in place (the target itself is only ever replaced whole).
    void cleanUp() {
        if (fetchFolder_)
            RemuxSteps::removeFolder(*fetchFolder_);
        if (!partial_.isEmpty())
            RemuxSteps::discardPartial(partial_);
    }

private:
    // The manager, while it and this video's record still exist.
    Downloads& current() {
        if (!manager_ || !manager_->active().contains(id_))
            throw DownloadCancelled();
        return *manager_;
    }
    double timeline() const { return limit_.value_or(duration_); }
    void record(const std::function<void(Downloads::Active&)>& change) {
        if (!manager_)
            return;
        const auto it = manager_->active().constFind(id_);
        if (it == manager_->active().cend())
            return;
        Downloads::Active active = *it;
        change(active);
        manager_->setActive(id_, std::move(active));
    }

    // Another site's file that needs private headers is read through a
    // relay, so that they never enter an argument list; none otherwise.
    std::optional<QUrl> relayed(const QUrl& url) {
        if (stream_.isHLS || privateHeaders_.empty())
            return std::nullopt;
        if (!relay_) {
            std::map<QString, QString> all = stream_.headers.value_or(std::map<QString, QString>{});
            for (const auto& [name, value] : privateHeaders_)
                all.insert_or_assign(name, value);
            relay_ = std::make_unique<DownloadRelay>(ResourceLoader::shared(), url, std::move(all));
        }
        return relay_->address();
    }

    QCoro::Task<void> obtainStream();
    QCoro::Task<void> learnDuration();
    void prepareTarget();
    QCoro::Task<std::vector<trelix::Input>> dashRoad();
    QCoro::Task<std::vector<trelix::Input>> directRoad();
    QCoro::Task<std::vector<trelix::Input>> hlsRoad();
    trelix::Conversion conversion(std::vector<trelix::Input> inputs) const;
    QCoro::Task<QString> remux(trelix::Conversion conversion);
    void progressed(const trelix::JobEvent& event);
    [[noreturn]] void failTranscoding(const trelix::FFmpegError& error) const;
    [[noreturn]] void failStopped() const;
    trelix::Input withReadTimeout(trelix::Input input) const {
        input.readTimeout = options_.readTimeout;
        return input;
    }
    void watchForStall(std::chrono::milliseconds limit);

    QPointer<Downloads> manager_;
    const DownloadJobOptions& options_;
    Library& library_;
    Clock& clock_;
    const QString id_;
    const DownloadQuality quality_;
    const std::optional<double> limit_;
    const std::optional<QString> destination_;
    LibraryEntry snapshot_;
    const std::stop_token stop_; // requested by Downloads::cancel()
    StreamRef stream_;
    double duration_ = 0;
    double base_ = 0;
    QString target_;
    QString partial_; // what the copy is written to, until it is in place
    QTimer stallWatch_;
    bool stalled_ = false;
    double lastEncoded_ = -1;
    std::optional<QString> fetchFolder_;
    std::map<QString, QString> privateHeaders_;
    std::unique_ptr<DownloadRelay> relay_; // lives as long as the transcoding job
};

QCoro::Task<QString> Run::go() {
    auto obtaining = obtainStream();
    co_await std::move(obtaining);
    if (!stream_.isHLS && !stream_.direct.value_or(false))
        throw ResolverError::noPlayableStream();
    duration_ = snapshot_.meta.duration;
    auto learning = learnDuration();
    co_await std::move(learning);
    prepareTarget();

    std::vector<trelix::Input> inputs;
    if (stream_.dash) {
        // A cancelled fetch stops at once: it would hold the queue and the
        // disk for bytes that are then deleted.
        try {
            auto road = dashRoad();
            inputs = co_await std::move(road);
        } catch (...) {
            if (stop_.stop_requested())
                throw DownloadCancelled();
            throw;
        }
    } else if (stream_.direct.value_or(false)) {
        auto road = directRoad();
        inputs = co_await std::move(road);
    } else {
        auto road = hlsRoad();
        inputs = co_await std::move(road);
    }
    trelix::Conversion job = conversion(std::move(inputs));
    if (current().isCancelled(id_))
        throw DownloadCancelled();
    auto remuxing = remux(std::move(job));
    co_return co_await std::move(remuxing);
}

QCoro::Task<void> Run::obtainStream() {
    const std::optional<StreamRef>& stored = snapshot_.stream;
    const Date now = clock_.now();
    // A stream whose private headers were not stored is resolved afresh:
    // without them the site refuses it.
    if (stored && now.addingSeconds(DownloadJob::reuseMargin) < stored->expires &&
        (stored->isHLS || stored->direct.value_or(false)) && stored->isSelfContained()) {
        stream_ = *stored;
        co_return;
    }
    Engine& engine = options_.engine ? *options_.engine : Engine::shared();
    auto resolving = Resolver::resolve(library_.source(id_), engine, options_.resolve);
    const Resolver::Resolved resolved = co_await std::move(resolving);
    current();
    stream_ = resolved.stream;
    privateHeaders_ = resolved.privateHeaders;
    snapshot_.stream = resolved.stream;
    snapshot_.meta = resolved.meta;
    library_.update(id_, true, [&resolved](LibraryEntry& entry) {
        entry.stream = resolved.stream;
        entry.meta = resolved.meta;
        entry.captions = resolved.captions;
    });
}

// A direct stream whose metadata has no duration: ffprobe reads it through
// the transcoding service, with the stream's stored headers only (private
// ones never enter an argument list). A failure leaves the duration as it is.
QCoro::Task<void> Run::learnDuration() {
    if (duration_ > 0 || !stream_.direct.value_or(false))
        co_return;
    const std::optional<QUrl> url = RemuxSteps::webURL(stream_.url);
    if (!url)
        co_return;
    std::optional<double> learned;
    bool stopped = false;
    try {
        const std::optional<QUrl> relay = relayed(*url);
        const std::string address =
            (relay ? *relay : *url).toString(QUrl::FullyEncoded).toStdString();
        const trelix::Input input = withReadTimeout(trelix::Input::remote(
            address, std::nullopt, std::nullopt, {},
            relay ? std::map<std::string, std::string>{} : storedHeaders(stream_)));
        std::vector<std::string> arguments = trelix::ProbeOptions::defaults().arguments();
        const std::vector<std::string> remote = trelix::remote_input::options(input);
        arguments.insert(arguments.end(), remote.cbegin(), remote.cend());
        arguments.insert(arguments.end(), {"-i", address});
        const std::shared_ptr<trelix::FFmpeg> ffmpeg =
            options_.ffmpeg ? options_.ffmpeg : current().ffmpeg();
        RunningJob probing(ffmpeg->run("-ffprobe", arguments, {}, {}), {});
        // A probe reads a little of the stream; one that runs on has met a
        // server that stopped sending (a live window whose segments all
        // stall keeps ffprobe waiting for ever).
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.callOnTimeout([&stopped, job = std::weak_ptr<trelix::Job>(probing.job())] {
            stopped = true;
            if (const std::shared_ptr<trelix::Job> running = job.lock())
                running->cancel();
        });
        deadline.start(2 * options_.readTimeout + stallGrace);
        RunningJob::Waiting waiting = probing.outcome();
        const trelix::JobOutcome outcome = co_await std::move(waiting);
        deadline.stop();
        if (outcome.succeeded()) {
            const trelix::MediaInfo info =
                trelix::MediaInfo::reading(outcome.value(), probing.job()->log());
            if (info.format())
                learned = info.format()->duration();
        } else if (RemuxSteps::saysServerStopped(probing.job()->log())) {
            stopped = true;
        }
    } catch (const std::exception&) {
        // The download goes on without a duration.
    }
    current();
    // A server that sent nothing for the probe would send nothing for the
    // copy either: waiting for it a second time only holds the queue.
    if (stopped)
        failStopped();
    if (!learned || !std::isfinite(*learned) || !(*learned > 0))
        co_return;
    duration_ = *learned;
    snapshot_.meta.duration = *learned;
    library_.update(id_, true,
                    [value = *learned](LibraryEntry& entry) { entry.meta.duration = value; });
}

void Run::prepareTarget() {
    target_ = destination_.value_or(Downloads::folder() + QLatin1Char('/') +
                                    Downloads::filename(snapshot_.meta));
    // Nothing lies under the target's name until the copy has been checked;
    // an earlier file there stays until the new one replaces it.
    const std::optional<QString> partial = RemuxSteps::createPartialBeside(target_);
    if (!partial)
        throw ResolverError::failed(
            QStringLiteral("Download failed: the download folder can't be written to."));
    partial_ = *partial;
}

QCoro::Task<std::vector<trelix::Input>> Run::dashRoad() {
    const StreamChoice::DASHChoice choice =
        StreamChoice::chooseDASH(*stream_.dash, quality_, snapshot_.meta.language);
    std::vector<DASHTrack> tracks = TrackFetch::tracks(choice);
    Log::info(
        QStringLiteral("download %1 (DASH) → %2 + audio %3")
            .arg(id_, choice.video.id, choice.audio ? choice.audio->id : QStringLiteral("-")));

    // A leftover of an earlier run (or a crash) is never reused.
    const QString folder = DownloadJob::fetchFolder(id_);
    RemuxSteps::makeFreshFolder(folder);
    fetchFolder_ = folder;

    const double timeline = this->timeline();
    auto fetching = TrackFetch::fetch(std::move(tracks), folder,
                                      {.dash = options_.dash ? *options_.dash : DASHSynth::shared(),
                                       .clock = clock_,
                                       .limit = limit_,
                                       .parallel = DownloadJob::parallel,
                                       .chunk = DownloadJob::chunk,
                                       .tickInterval = jobTickInterval,
                                       .stop = stop_,
                                       .check = [this] { current(); },
                                       .progressed =
                                           [this, timeline](double share, double elapsed) {
                                               record([&](Downloads::Active& active) {
                                                   active.fraction =
                                                       share * DownloadJob::fetchShare;
                                                   active.speed = share * timeline / elapsed;
                                               });
                                           }});
    std::vector<trelix::Input> inputs = co_await std::move(fetching);
    base_ = DownloadJob::fetchShare;
    co_return inputs;
}

QCoro::Task<std::vector<trelix::Input>> Run::directRoad() {
    auto choosing =
        StreamChoice::directInputs(stream_, quality_, snapshot_.meta.language, std::nullopt);
    std::vector<trelix::Input> inputs = co_await std::move(choosing);
    current();
    if (const std::optional<QUrl> relay = relayed(QUrl(stream_.url, QUrl::StrictMode)))
        inputs = {trelix::Input::remote(relay->toString(QUrl::FullyEncoded).toStdString())};
    for (trelix::Input& input : inputs)
        input = withReadTimeout(std::move(input));
    const QUrl url(stream_.url, QUrl::StrictMode);
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("?");
    Log::info(QStringLiteral("download ") + id_ + QStringLiteral(" (") +
              (stream_.isHLS ? QStringLiteral("HLS") : QStringLiteral("file")) +
              QStringLiteral(") from ") + host);
    base_ = 0;
    co_return inputs;
}

QCoro::Task<std::vector<trelix::Input>> Run::hlsRoad() {
    const std::optional<QUrl> url = RemuxSteps::webURL(stream_.url);
    if (!url)
        throw ResolverError::noPlayableStream();
    HttpRequest request;
    request.url = *url;
    auto fetching = Http::fetchAsync(std::move(request));
    const HttpResponse response = co_await std::move(fetching);
    current();
    const StreamChoice::Pick pick = StreamChoice::choose(QString::fromUtf8(response.body), *url,
                                                         quality_, snapshot_.meta.language);
    Log::info(
        QStringLiteral("download %1 → %2 + audio %3").arg(id_, pick.videoLabel, pick.audioLabel));
    std::vector<trelix::Input> inputs{withReadTimeout(
        trelix::Input::remote(pick.video.toString(QUrl::FullyEncoded).toStdString()))};
    if (pick.audio)
        inputs.push_back(withReadTimeout(
            trelix::Input::remote(pick.audio->toString(QUrl::FullyEncoded).toStdString())));
    base_ = 0;
    co_return inputs;
}

// Every video stream of the first input and the sound, when there is any,
// of the second (of the first when it is the only one).
trelix::Conversion Run::conversion(std::vector<trelix::Input> inputs) const {
    return RemuxSteps::streamCopy(std::move(inputs), partial_, snapshot_.meta, std::nullopt,
                                  limit_ ? std::optional(trelix::TimeRange::first(*limit_))
                                         : std::nullopt);
}

void Run::progressed(const trelix::JobEvent& event) {
    const auto* progress = std::get_if<trelix::Progress>(&event);
    if (progress && progress->encodedDuration && *progress->encodedDuration > lastEncoded_) {
        lastEncoded_ = *progress->encodedDuration;
        watchForStall(options_.readTimeout + stallGrace);
    }
    if (!progress || !progress->encodedDuration || !(timeline() > 0))
        return;
    const double done = std::min(*progress->encodedDuration / timeline(), 1.0);
    record([&](Downloads::Active& active) {
        active.fraction = base_ + (1 - base_) * done;
        if (base_ == 0)
            active.speed = progress->speed;
    });
}

QCoro::Task<QString> Run::remux(trelix::Conversion conversion) {
    const std::shared_ptr<trelix::FFmpeg> ffmpeg =
        options_.ffmpeg ? options_.ffmpeg : current().ffmpeg();
    const RemuxExpectation expected{conversion.inputs.size() >= 2,
                                    RemuxCheck::expectedLength(limit_, duration_)};
    const std::shared_ptr<trelix::Job> job = ffmpeg->startConversion(conversion);
    record([&job](Downloads::Active& active) { active.job = job; });
    stallWatch_.setSingleShot(true);
    stallWatch_.callOnTimeout([this, weakJob = std::weak_ptr<trelix::Job>(job)] {
        stalled_ = true;
        if (const std::shared_ptr<trelix::Job> stuck = weakJob.lock())
            stuck->cancel();
    });
    // Opening the inputs reads the playlists and the first media before any
    // progress: slow links get longer for that.
    watchForStall(2 * options_.readTimeout + stallGrace);
    RunningJob running(job, [this](const trelix::JobEvent& event) { progressed(event); });
    RunningJob::Waiting waiting = running.outcome();
    const trelix::JobOutcome outcome = co_await std::move(waiting);
    running.stopEvents();
    stallWatch_.stop();
    // An input that timed out ends ffmpeg's reading as if it were complete:
    // the copy is cut short, whatever the job's outcome says.
    if (stalled_ || RemuxSteps::saysServerStopped(job->log()))
        failStopped();
    if (!outcome.succeeded())
        failTranscoding(*outcome.error());
    current();
    auto checking = RemuxCheck::holdsAsync(partial_, expected);
    const bool holds = co_await std::move(checking);
    current();
    if (!holds) {
        Log::error(QStringLiteral("download ") + id_ +
                   QStringLiteral(": the file came out damaged"));
        throw ResolverError::failed(QStringLiteral("Download failed: the file came out damaged."));
    }
    if (!RemuxSteps::movePartial(partial_, target_)) {
        Log::error(QStringLiteral("download ") + id_ +
                   QStringLiteral(": the checked copy could not be renamed to its target"));
        throw ResolverError::failed(
            QStringLiteral("Download failed: the download folder can't be written to."));
    }
    partial_.clear();
    if (!limit_) {
        const QFileInfo info(target_);
        const std::int64_t bytes = info.exists() ? info.size() : 0;
        const DownloadInfo download{target_, quality_, bytes, clock_.now()};
        library_.update(id_, true, [&download](LibraryEntry& entry) { entry.download = download; });
    }
    co_return target_;
}

// The job's error in the user's words: its error line that tells most (a
// format an MP4 file cannot hold, else the last), or what to do when the
// task executable cannot start; any other error as it is.
void Run::failTranscoding(const trelix::FFmpegError& error) const {
    if (const std::optional<QString> line = RemuxSteps::telling(error))
        throw ResolverError::failed(QStringLiteral("Download failed: ") + Downloads::plain(*line));
    if (text(error.errorDescription()).contains(QLatin1String("could not be launched"))) {
        throw ResolverError::failed(
            HelperQuarantine::isTranslocated()
                ? QStringLiteral("Downloads need Orvane in your Applications folder. Quit Orvane, "
                                 "drag it to Applications, and open it from there.")
                : QStringLiteral(
                      "Orvane's download helper couldn't start. Reinstalling Orvane usually "
                      "fixes this."));
    }
    throw error;
}

void Run::failStopped() const {
    Log::error(QStringLiteral("download ") + id_ + QStringLiteral(": the server stopped sending"));
    throw ResolverError::failed(stoppedSending);
}

void Run::watchForStall(std::chrono::milliseconds limit) {
    stallWatch_.start(limit);
}

} // namespace

std::shared_ptr<DownloadJob> DownloadJob::create(Options options) {
    return std::make_shared<DownloadJob>(Private{}, std::move(options));
}

Downloads::StartJob DownloadJob::seam() {
    return [self = shared_from_this()](QString id, Quality quality, std::optional<double> limit,
                                       std::optional<QString> destination) {
        return self->start(std::move(id), quality, limit, std::move(destination));
    };
}

QString DownloadJob::fetchFolder(const QString& id) {
    return Places::temporary() + QStringLiteral("/orvane-dash-") + id;
}

QCoro::Task<QString> DownloadJob::start(QString id, Quality quality, std::optional<double> limit,
                                        std::optional<QString> destination) {
    // Kept alive by the frame: the seam may go while the job runs.
    const std::shared_ptr<DownloadJob> self = shared_from_this();
    const QPointer<Downloads> manager = manager_;
    if (!manager)
        throw DownloadCancelled();
    if (manager->active().contains(id))
        throw ResolverError::failed(QStringLiteral("Already downloading"));
    // An id that is no video key never names a file or folder.
    std::optional<LibraryEntry> entry;
    if (VideoKey::isWellFormed(id))
        entry = manager->library().entry(id);
    if (!entry)
        throw ResolverError::failed(QStringLiteral("Unknown video"));

    const auto stop = std::make_shared<std::stop_source>();
    manager->setActive(id, Downloads::Active{0, std::nullopt, nullptr, quality, stop});
    manager->forgetCancel(id);
    Run run(manager, options_, id, quality, limit, std::move(destination), std::move(*entry),
            stop->get_token());
    std::exception_ptr failure;
    QString file;
    try {
        auto going = run.go();
        file = co_await std::move(going);
    } catch (...) {
        failure = std::current_exception();
    }
    run.cleanUp();
    if (manager) {
        if (manager->active().contains(id))
            manager->removeActive(id);
        manager->forgetCancel(id);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return file;
}

} // namespace orvane
