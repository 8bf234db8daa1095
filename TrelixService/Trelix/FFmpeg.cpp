/*
 * Runs every operation as a Job in the transcoding service. Public calls build a request, and
 * start() registers a job for it, lets the caller subscribe, and sends it through the transport.
 * The answer comes back through one of two callbacks, which take the job off liveJobs_ and
 * complete it with a value or an FFmpegError. Blocking calls simply wait on that job and read its
 * value. liveJobs_ is shared between threads and guarded by lock_.
 */
#include "Trelix/FFmpeg.h"

#include "Trelix/XPCServiceTransport.h"
#include "TrelixServiceFramework/UUID.h"

#include <chrono>

namespace trelix {
namespace {

namespace fs = std::filesystem;

// How long a job's reply waits for the log lines and progress records still
// on their way: completion ends the job's subscriptions, so what trails the
// reply would be lost (a short job's only progress records among them), and
// a failure names FFmpeg's own last complaint only once its log is in.
constexpr std::chrono::milliseconds logDeliveryLimit{2000};

std::optional<fs::path> firstOutput(const Conversion& conversion) {
    if (conversion.outputs.empty())
        return std::nullopt;
    return conversion.outputs.front().url;
}

} // namespace

std::shared_ptr<FFmpeg> FFmpeg::create(const std::string& serviceName) {
    return create(std::make_shared<XPCServiceTransport>(serviceName));
}

std::shared_ptr<FFmpeg> FFmpeg::create(std::shared_ptr<ServiceTransport> transport) {
    return std::make_shared<FFmpeg>(Private{}, std::move(transport));
}

FFmpeg::FFmpeg(Private, std::shared_ptr<ServiceTransport> transport)
    : transport_(std::move(transport)) {}

FFmpeg::~FFmpeg() {
    transport_->invalidate();
}

std::size_t FFmpeg::liveJobCount() const {
    std::lock_guard lock(lock_);
    return liveJobs_.size();
}

void FFmpeg::forget(const std::string& jobID) {
    // Declared outside the locked block, so that if this is the last reference the job is
    // destroyed after lock_ is released.
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(lock_);
        auto it = liveJobs_.find(jobID);
        if (it == liveJobs_.end())
            return;
        job = std::move(it->second);
        liveJobs_.erase(it);
    }
}

std::shared_ptr<Job> FFmpeg::start(const RequestBuilder::Built& built,
                                   std::optional<double> totalDuration,
                                   const std::function<void(Job&)>& beforeSending) {
    const std::string id = UUID::random().text();
    auto listener = std::make_shared<JobStatusListener>(totalDuration);
    listener->resume();

    // Weak, because this object owns its live jobs and each job owns the cancel callback; a strong
    // reference would form a cycle and the destructor would not run while a job is live.
    // weak_from_this() works because create() puts the object in a shared_ptr.
    std::weak_ptr<FFmpeg> weakSelf = weak_from_this();
    auto job = Job::create(id, listener, [weakSelf](const std::string& jobID) {
        if (auto self = weakSelf.lock())
            self->transport_->cancel(jobID);
    });
    {
        // Registered before sending: an answer arriving at once must find the entry, or forget()
        // would do nothing and the job would stay in the map.
        std::lock_guard lock(lock_);
        liveJobs_.emplace(id, job);
    }
    if (beforeSending)
        beforeSending(*job);
    const linkwell::Endpoint endpoint = listener->endpoint();
    const auto placeholders = built.placeholders;

    // Holds the job strongly, so it can be completed even after this FFmpeg object is gone; only
    // the bookkeeping in forget() is then skipped.
    auto reply = [weakSelf, id, placeholders, job](linkwell::Object value,
                                                   std::optional<linkwell::RemoteError> error) {
        if (auto self = weakSelf.lock())
            self->forget(id);
        // Must come before the log is read and before the job completes. As forget() has already
        // run, liveJobCount() can drop up to two seconds before the waiters wake.
        job->listener()->waitUntilDelivered(logDeliveryLimit);
        if (!error) {
            job->complete(JobOutcome(std::move(value)));
            return;
        }
        // Done before completing, so whoever waits on the job finds the empty output files already
        // removed.
        discardUnwritten(placeholders);
        job->complete(JobOutcome(mapped(*error, job->listener()->log())));
    };
    // Taken when no proper reply came from the service; it doesn't wait for trailing log lines, as
    // this error carries no log.
    auto failure = [weakSelf, id, placeholders, job](const linkwell::RemoteError& error) {
        if (auto self = weakSelf.lock())
            self->forget(id);
        discardUnwritten(placeholders);
        job->complete(JobOutcome(FFmpegError::serviceUnavailable(error)));
    };
    transport_->invoke(id, endpoint, built.request, built.tokens, built.handles, std::move(reply),
                       std::move(failure));
    return job;
}

// Only errors of the service's own domain with a known code say something about the run. Anything
// else is reported as serviceUnavailable, and a cancellation is kept apart from a failure.
FFmpegError FFmpeg::mapped(const linkwell::RemoteError& error, const std::vector<LogMessage>& log) {
    if (error.domain != ServiceError::errorDomain)
        return FFmpegError::serviceUnavailable(error);
    auto serviceError = ServiceError::fromRawValue(error.code);
    if (!serviceError)
        return FFmpegError::serviceUnavailable(error);
    if (*serviceError == ServiceError::cancelled)
        return FFmpegError::cancelled();
    return FFmpegError::failed(*serviceError, log);
}

void FFmpeg::discardUnwritten(const std::vector<fs::path>& placeholders) {
    for (const auto& placeholder : placeholders) {
        std::error_code error;
        // The error_code overload doesn't throw for a file that is missing; such a file is
        // skipped. One that holds even a single byte is kept.
        auto size = fs::file_size(placeholder, error);
        if (!error && size == 0)
            fs::remove(placeholder, error);
    }
}

std::shared_ptr<Job> FFmpeg::startConversion(const Conversion& conversion) {
    return start(RequestBuilder::request(conversion), std::nullopt);
}

std::optional<fs::path> FFmpeg::convert(const Conversion& conversion, ProgressHandler onProgress,
                                        std::stop_token stop) {
    std::optional<double> totalDuration;
    // A remote first input cannot be probed: the probe opens a local file.
    if (!conversion.inputs.empty() && conversion.inputs.front().source.isFile()) {
        try {
            totalDuration =
                probe(conversion.inputs.front().source.path(), ProbeOptions::defaults(), stop)
                    .duration();
        } catch (const FFmpegError&) {
            // Without a duration the progress has no fraction; the run goes on.
        }
    }
    if (conversion.requiresTwoPasses())
        return convertInPasses(conversion, totalDuration, onProgress, stop);

    auto built = RequestBuilder::request(conversion);
    JobSubscription progress;
    // Subscribing inside beforeSending catches progress from the first record on. start() calls
    // the lambda before it returns, so capturing the locals by reference is fine.
    auto job = start(built, totalDuration, [&](Job& started) {
        if (onProgress)
            progress = started.subscribe([onProgress](const JobEvent& event) {
                if (const auto* snapshot = std::get_if<Progress>(&event))
                    onProgress(*snapshot);
            });
    });
    auto outcome = job->outcome(stop);
    // Unsubscribes before the outcome is examined, so that progress has ended whether convert
    // returns or throws.
    progress.reset();
    // The value isn't needed; the call is there to raise the job's error.
    outcome.value();
    return firstOutput(conversion);
}

MediaInfo FFmpeg::probe(const fs::path& file, const ProbeOptions& options, std::stop_token stop) {
    auto built = RequestBuilder::probeRequest(file, options);
    auto job = start(built, std::nullopt);
    auto value = job->value(stop);
    // The log is read only after value() has returned, when the job's trailing lines have been
    // waited for.
    return MediaInfo::reading(value, job->log());
}

FFmpegVersion FFmpeg::version(std::stop_token stop) {
    auto value = listing("-version", stop);
    if (auto version = value.as<FFmpegVersion>())
        return *version;
    throw FFmpegError::unexpectedResponse("expected a version, got Optional<Any>");
}

// Picks the candidate by case, then looks for its exact name in the build's encoder list, so h264
// searches for "h264_videotoolbox". A codec made with other() gives nothing, even under that name,
// and runs no listing.
std::optional<VideoCodec> FFmpeg::hardwareEncoder(const VideoCodec& codec, std::stop_token stop) {
    std::optional<VideoCodec> candidate;
    switch (codec.kind()) {
    case VideoCodec::h264:
    case VideoCodec::h264VideoToolbox:
        candidate = VideoCodec::h264VideoToolbox;
        break;
    case VideoCodec::hevc:
    case VideoCodec::hevcVideoToolbox:
        candidate = VideoCodec::hevcVideoToolbox;
        break;
    case VideoCodec::proRes:
        candidate = VideoCodec::proRes;
        break;
    default:
        return std::nullopt;
    }
    const std::string wanted = candidate->encoderName();
    try {
        for (const auto& encoder : coders("-encoders", "encoders", stop))
            if (encoder.name() == wanted)
                return candidate;
    } catch (const FFmpegError&) {
        // A listing that fails finds no encoder.
    }
    return std::nullopt;
}

std::shared_ptr<Job> FFmpeg::run(std::string request, const std::vector<std::string>& arguments,
                                 const std::vector<fs::path>& reading,
                                 const std::vector<fs::path>& writing) {
    return start(RequestBuilder::raw(std::move(request), arguments, reading, writing),
                 std::nullopt);
}

std::unique_ptr<RawVideoDecode> FFmpeg::startRawVideoDecode(const fs::path& source,
                                                            const RawVideoDecodeOptions& options) {
    // Checked before the request is built, so bad options create neither a pipe nor a job.
    if (!options.bytesPerFrame())
        throw FFmpegError::unsupportedSetting(
            "A raw video decode needs a stream index of 0 or more, a frame size above 0 and a "
            "finite frame rate above 0.");
    auto decode = RequestBuilder::rawVideoDecode(source, options);
    auto job = start(decode.built, std::nullopt);
    // decode.built goes here, and with it this process's writing end of the
    // pipe: the reader sees the end once the task has closed its copy.
    return std::make_unique<RawVideoDecode>(options, std::move(decode.reader), std::move(job));
}

linkwell::Object FFmpeg::listing(const std::string& word, std::stop_token stop) {
    // The empty members mean no file tokens, no handles and no placeholders to remove on failure.
    RequestBuilder::Built built{FFmpegRequest(word, {}), {}, {}, {}};
    return start(built, std::nullopt)->value(stop);
}

} // namespace trelix
