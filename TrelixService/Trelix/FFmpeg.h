// The one object through which the application uses the transcoding
// service: conversions, probes, capability listings, raw requests and raw
// video decodes, each run as a Job in the service.
//
//   auto ffmpeg = trelix::FFmpeg::create("app.orvane.app.FFmpegService");
//   auto job = ffmpeg->startConversion(conversion);   // throws FFmpegError
//   auto progress = job->subscribe([](const trelix::JobEvent& e) {…});
//   job->onCompletion([](const trelix::JobOutcome& outcome) {…});
//
// The blocking operations (convert, probe, version, the listings) wait on
// the calling thread; a stop request cancels the job they wait for, and they
// then fail with FFmpegError::cancelled once the service has answered.
#pragma once

#include "Trelix/Capabilities.h"
#include "Trelix/Conversion.h"
#include "Trelix/Job.h"
#include "Trelix/MediaInfo.h"
#include "Trelix/ProbeOptions.h"
#include "Trelix/RawVideoDecode.h"
#include "Trelix/RequestBuilder.h"
#include "Trelix/ServiceTransport.h"
#include "TrelixServiceFramework/FFmpegVersion.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace trelix {

class FFmpeg : public std::enable_shared_from_this<FFmpeg> {
public:
    // Not applied by itself: callers that want it pass it.
    static constexpr const char* defaultServiceName = "com.quillmarsh.TrelixService";
    // Called from any thread.
    using ProgressHandler = std::function<void(const Progress&)>;

    // A wrong name shows only when the first job fails with
    // serviceUnavailable.
    static std::shared_ptr<FFmpeg> create(const std::string& serviceName);
    static std::shared_ptr<FFmpeg> create(std::shared_ptr<ServiceTransport> transport);
    // Closes the connection; jobs still running then fail with
    // serviceUnavailable.
    ~FFmpeg();
    FFmpeg(const FFmpeg&) = delete;
    FFmpeg& operator=(const FFmpeg&) = delete;

    // One run of the conversion (a two-pass conversion is not split here:
    // convert does that). Builder errors are thrown before anything is sent.
    std::shared_ptr<Job> startConversion(const Conversion& conversion);
    // Runs the conversion to its end, in two passes when it needs them, with
    // progress against the first input's probed duration; gives the first
    // output's location. onProgress is not called after convert returns.
    std::optional<std::filesystem::path> convert(const Conversion& conversion,
                                                 ProgressHandler onProgress = {},
                                                 std::stop_token stop = {});
    MediaInfo probe(const std::filesystem::path& file,
                    const ProbeOptions& options = ProbeOptions::defaults(),
                    std::stop_token stop = {});
    FFmpegVersion version(std::stop_token stop = {});
    // The VideoToolbox encoder of h264, hevc or ProRes when the build lists
    // it; nothing otherwise, and nothing on any failure.
    std::optional<VideoCodec> hardwareEncoder(const VideoCodec& codec, std::stop_token stop = {});
    // A request of the caller's own: arguments equal to a path of reading or
    // writing become that file's token.
    std::shared_ptr<Job> run(std::string request, const std::vector<std::string>& arguments,
                             const std::vector<std::filesystem::path>& reading,
                             const std::vector<std::filesystem::path>& writing);
    // Throws unsupportedSetting for options out of range.
    std::unique_ptr<RawVideoDecode> startRawVideoDecode(const std::filesystem::path& source,
                                                        const RawVideoDecodeOptions& options);

    // What the FFmpeg build offers; each call runs one listing job.
    std::vector<Codec> codecs(std::stop_token stop = {});
    std::vector<Coder> encoders(std::stop_token stop = {});
    std::vector<Coder> decoders(std::stop_token stop = {});
    std::vector<ContainerFormat> formats(std::stop_token stop = {});
    std::vector<ContainerFormat> muxers(std::stop_token stop = {});
    std::vector<ContainerFormat> demuxers(std::stop_token stop = {});
    std::vector<ContainerFormat> devices(std::stop_token stop = {});
    std::vector<Filter> filters(std::stop_token stop = {});
    std::vector<PixelFormat> pixelFormats(std::stop_token stop = {});
    std::vector<SampleFormat> sampleFormats(std::stop_token stop = {});
    ChannelLayouts channelLayouts(std::stop_token stop = {});
    Protocols protocols(std::stop_token stop = {});
    std::vector<std::string> bitstreamFilters(std::stop_token stop = {});
    std::vector<NamedColor> colors(std::stop_token stop = {});
    std::string license(std::stop_token stop = {});

    // Submits a built request (library-internal, and for tests). Never
    // fails itself: every failure arrives through the job. beforeSending,
    // when given, gets the job before the request goes out, so that what it
    // subscribes sees every event of the job, the first included.
    std::shared_ptr<Job> start(const RequestBuilder::Built& built,
                               std::optional<double> totalDuration,
                               const std::function<void(Job&)>& beforeSending = {});

    // The number of jobs waiting for the service's answer.
    std::size_t liveJobCount() const;

    struct Private {};
    FFmpeg(Private, std::shared_ptr<ServiceTransport> transport);

private:
    static FFmpegError mapped(const linkwell::RemoteError& error,
                              const std::vector<LogMessage>& log);
    static void discardUnwritten(const std::vector<std::filesystem::path>& placeholders);

    void forget(const std::string& jobID);
    // The reply of a listing request with no arguments.
    linkwell::Object listing(const std::string& word, std::stop_token stop);
    std::vector<Coder> coders(const std::string& word, const std::string& key,
                              std::stop_token stop);
    std::vector<ContainerFormat> containerFormats(const std::string& word, std::stop_token stop);

    std::optional<std::filesystem::path> convertInPasses(const Conversion& conversion,
                                                         std::optional<double> totalDuration,
                                                         const ProgressHandler& onProgress,
                                                         std::stop_token stop);
    // One run of a multi-run conversion, its progress scaled into from..to;
    // gives the measurement its log holds, if any.
    std::optional<LoudnessMeasurement> runPass(const Conversion& conversion,
                                               const RequestBuilder::Pass& pass,
                                               std::optional<double> totalDuration,
                                               const ProgressHandler& onProgress, double from,
                                               double to, std::stop_token stop);

    const std::shared_ptr<ServiceTransport> transport_;
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<Job>> liveJobs_;
};

} // namespace trelix
