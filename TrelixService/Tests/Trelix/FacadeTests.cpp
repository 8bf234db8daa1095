// The client facade against a scripted service: submission, the mapping of
// the service's errors, the clean-up of empty outputs, cancellation, the
// convenience operations and the two-pass runs.
#include "TrelixTestSupport.h"

#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace trelix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Domain = FFmpegStatus::Domain;
using linkwell::Object;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::eventually;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScriptedTransport;
using testing::StatusSender;

// Every argument is followed by one space, the last one too, so a substring check can span two
// neighbours: "-f" and "null" become "-f null ".
std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments)
        text += argument + " ";
    return text;
}

// Each test gets its own folder, service and client, which is why the first job of a test is
// always invocation 0. The scripted service answers only when the test tells it to, so a test
// decides what happens between sending and reply.
class TrelixFacade : public ::testing::Test {
protected:
    // The file has to exist because its input is opened before anything is sent, but its content
    // is never decoded here: five bytes of text are enough.
    void SetUp() override {
        source = folder / "source.mp4";
        testing::writeFile(source, "media");
    }

    // The duration travels as text inside "format", as ffprobe prints it: 12.5 becomes "12.500000"
    // and has to be parsed back into a number.
    Object probeReply(double duration) {
        return Object::fromJSON(
            nlohmann::json{{"format", {{"duration", std::to_string(duration)}}}});
    }

    testing::TempFolder folder;
    fs::path source;
    // Declared before the client, since members are initialised in order and the client is created
    // from this pointer. The test keeps its own reference, so the service can still be questioned
    // after the client is gone.
    std::shared_ptr<ScriptedTransport> service = std::make_shared<ScriptedTransport>();
    std::shared_ptr<FFmpeg> ffmpeg = FFmpeg::create(service);
};

TEST_F(TrelixFacade, ConversionGoesOutWithItsTokensAndHandles) {
    auto conversion = Conversion::from(source, folder / "out.mkv", VideoSettings::copy());
    auto job = ffmpeg->startConversion(conversion);
    // Invocations are numbered in the order they were sent, and the replies below address them by
    // the same number.
    auto& request = service->invocation(0);
    EXPECT_EQ(request.jobID, job->id());
    EXPECT_EQ(request.jobID.size(), 36u);
    EXPECT_TRUE(request.endpoint.valid());
    EXPECT_EQ(request.request.request(), "-ffmpeg");
    // The real tokens are replaced by T0, T1 and so on, so the list can be compared literally. The
    // input comes first and the output second. As "fd:" has no file extension, the container must
    // be named with -f; here it follows from ".mkv".
    EXPECT_THAT(testing::normalised(request.request.arguments(), request.tokens),
                ElementsAre("-y", "-fd", "T0", "-i", "fd:", "-c:v", "copy", "-f", "matroska", "-fd",
                            "T1", "fd:"));
    // Each token in the arguments stands for one open file handed over beside them: two here, the
    // input and the output.
    EXPECT_EQ(request.handles.size(), request.tokens.size());
    EXPECT_EQ(ffmpeg->liveJobCount(), 1u);

    // A success without an explicit reply object delivers the text "Success", which other tests
    // use as a reply of the wrong type.
    service->succeed(0);
    const linkwell::Object result = job->value();
    EXPECT_EQ(*result.asString(), "Success");
    // The job must have left the client's live list by the time its value is available, not at
    // some later moment.
    EXPECT_EQ(ffmpeg->liveJobCount(), 0u);
    EXPECT_TRUE(fs::exists(folder / "out.mkv")); // an empty output of a success stays
}

TEST_F(TrelixFacade, ServiceErrorsMapToClientErrors) {
    struct Case {
        std::int64_t code;
        std::string domain;
        FFmpegError::Kind kind;
    };
    // The domain matters as much as the code: 3 is a failure in the service's own domain but means
    // an unavailable service in another. 1LL << 40 has only zeros in its low 32 bits, so a code
    // cut to 32 bits would show up as 0 in the underlying error.
    std::vector<Case> cases{
        {8, std::string(ServiceError::errorDomain), FFmpegError::Kind::cancelled},
        {0, std::string(ServiceError::errorDomain), FFmpegError::Kind::serviceUnavailable},
        {12, std::string(ServiceError::errorDomain), FFmpegError::Kind::serviceUnavailable},
        {1LL << 40, std::string(ServiceError::errorDomain), FFmpegError::Kind::serviceUnavailable},
        {3, "some.other.domain", FFmpegError::Kind::serviceUnavailable}};
    // These ten codes keep their meaning as service errors. 8 is left out because the table above
    // expects a cancellation for it.
    for (std::int64_t code : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11})
        cases.push_back({code, std::string(ServiceError::errorDomain), FFmpegError::Kind::failed});

    // One job is run per case on a fresh service, so the case index is also the invocation index.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto job = ffmpeg->run("-version", {}, {}, {});
        service->failWithCode(i, cases[i].code, cases[i].domain);
        auto outcome = job->outcome();
        // This has to stop the test, because the lines below dereference the error, which a
        // success would not have.
        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.error()->kind(), cases[i].kind) << cases[i].code;
        // Only a failure is checked for its service error; the raw code must survive the mapping
        // unchanged.
        if (cases[i].kind == FFmpegError::Kind::failed) {
            EXPECT_EQ(outcome.error()->serviceError()->rawValue(), cases[i].code);
        }
        // For an unavailable service the original code stays reachable through the underlying
        // error, including 0 and the one beyond 32 bits.
        if (cases[i].kind == FFmpegError::Kind::serviceUnavailable) {
            EXPECT_EQ(outcome.error()->underlying()->code, cases[i].code);
        }
    }
}

TEST_F(TrelixFacade, AFailureCarriesTheLogReceivedSoFar) {
    auto job = ffmpeg->run("-ffmpeg", {"-i", source.string()}, {source}, {});
    {
        // The sender lives in its own block so that its end closes the status connection before
        // the reply is scripted below.
        StatusSender sender(*job->listener());
        sender.log(Domain::error, "source.mp4: Invalid data found when processing input");
        sender.log(Domain::warning, "a warning after it");
        // The service ends the status connection before it replies; the
        // reply may still overtake the last lines.
    }
    service->failWithCode(0, ServiceError::failure);
    auto outcome = job->outcome();
    ASSERT_EQ(outcome.error()->kind(), FFmpegError::Kind::failed);
    // Both lines must be in the error although the reply follows at once, so completion has to
    // take in what was already sent.
    EXPECT_EQ(outcome.error()->log().size(), 2u);
    // The description is taken from the line at error level, not simply from the last line, which
    // is the warning.
    EXPECT_EQ(outcome.error()->errorDescription(),
              "source.mp4: Invalid data found when processing input");
}

TEST_F(TrelixFacade, ASuccessDeliversTheEventsSentBeforeTheReply) {
    // A short job's only progress records can trail its reply; completion
    // ends the subscriptions, so they must be in by then.
    auto job = ffmpeg->run("-ffmpeg", {"-i", source.string()}, {source}, {});
    // Atomic because events can be handled on a thread other than the one that reads the count.
    std::atomic<int> progressEvents{0};
    // The returned subscription must be kept: letting go of it ends the calls, and the count would
    // stay at zero.
    auto subscription = job->subscribe([&](const JobEvent& event) {
        if (std::holds_alternative<Progress>(event))
            ++progressEvents;
    });
    {
        StatusSender sender(*job->listener());
        sender.log(Domain::info, "Press [q] to stop");
        sender.progress(testing::wireProgress(1.0));
        sender.progress(testing::wireProgress(2.0));
    }
    service->succeed(0);
    const linkwell::Object result = job->value();
    EXPECT_EQ(*result.asString(), "Success");
    // No waiting or polling here on purpose: once value() has returned, both records must have
    // been delivered. The log line is an event as well, but the handler does not count it.
    EXPECT_EQ(progressEvents.load(), 2);
    // Progress records do not go into the log, so only the one line is there.
    EXPECT_EQ(job->listener()->log().size(), 1u);
}

TEST_F(TrelixFacade, FailedJobsRemoveTheOutputsTheyLeftEmpty) {
    // Three outputs cover the three states the clean-up can meet: still empty, written to, and
    // already removed.
    Conversion conversion(
        {Input(source)},
        {Output(folder / "empty.mp4"), Output(folder / "written.mp4"), Output(folder / "gone.mp4")},
        std::nullopt, true);
    // Starting the job creates the output files, because their handles have to be open before the
    // request goes out. What happens to them below therefore comes after the start.
    auto job = ffmpeg->startConversion(conversion);
    testing::writeFile(folder / "written.mp4", "some data");
    fs::remove(folder / "gone.mp4");
    service->failWithCode(0, ServiceError::failure);
    // The outcome itself is of no interest; waiting for it ensures that the clean-up has been done
    // before the files are checked.
    job->outcome();
    EXPECT_FALSE(fs::exists(folder / "empty.mp4"));
    EXPECT_TRUE(fs::exists(folder / "written.mp4"));

    auto second = ffmpeg->startConversion(Conversion::from(source, folder / "again.mp4"));
    // Here the connection breaks instead of an error being returned. The clean-up has to run in
    // this case too, and the error carries an empty log because no line was sent.
    service->failConnection(1);
    auto outcome = second->outcome();
    EXPECT_EQ(outcome.error()->kind(), FFmpegError::Kind::serviceUnavailable);
    EXPECT_TRUE(outcome.error()->log().empty());
    EXPECT_FALSE(fs::exists(folder / "again.mp4"));

    // An existing output was no placeholder: it stays, even empty.
    testing::writeFile(folder / "kept.mp4", "");
    auto third = ffmpeg->startConversion(Conversion::from(source, folder / "kept.mp4"));
    service->failWithCode(2, ServiceError::failure);
    third->outcome();
    EXPECT_TRUE(fs::exists(folder / "kept.mp4"));
}

TEST_F(TrelixFacade, CancellingAskesTheServiceOnceWhileTheFacadeLives) {
    auto job = ffmpeg->run("-version", {}, {}, {});
    // Two calls but a single request: the second must not reach the service again.
    job->cancel();
    job->cancel();
    EXPECT_THAT(service->cancelledJobs(), ElementsAre(job->id()));
    // Cancelling is only a request. The job stays open until the service replies, and that reply
    // decides the outcome.
    service->failWithCode(0, ServiceError::cancelled);
    EXPECT_EQ(job->outcome().error()->errorDescription(), "The operation was cancelled.");

    auto orphan = ffmpeg->run("-version", {}, {}, {});
    // The weak pointer shows that the unfinished job does not keep its client alive; with a strong
    // reference in the job the client would survive the reset.
    std::weak_ptr<FFmpeg> weak = ffmpeg;
    ffmpeg.reset();
    EXPECT_TRUE(weak.expired());
    // Destroying the client shuts down its transport, exactly once.
    EXPECT_EQ(service->invalidations(), 1);
    orphan->cancel();
    // The count is still the one from the first job: without a client there is nobody to pass the
    // request on, and cancel() must cope with that.
    EXPECT_EQ(service->cancelledJobs().size(), 1u);
    // The reply still completes the job without its facade.
    service->succeed(1);
    EXPECT_TRUE(orphan->outcome().succeeded());
}

TEST_F(TrelixFacade, VersionNeedsAVersionRecord) {
    // The call blocks until its reply, so it runs on a second thread while this one plays the
    // service. The other blocking operations in these tests are arranged in the same way.
    auto answer = std::async(std::launch::async, [&] { return ffmpeg->version(); });
    EXPECT_EQ(service->invocation(0).request.request(), "-version");
    EXPECT_TRUE(service->invocation(0).request.arguments().empty());
    // The reply is a success but holds a text, so the call has to check the type instead of
    // trusting the success alone.
    service->succeed(0);
    try {
        answer.get();
        FAIL() << "a text was taken for a version";
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.errorDescription(), "The service returned an unexpected response "
                                            "(expected a version, got Optional<Any>).");
    }
    auto second = std::async(std::launch::async, [&] { return ffmpeg->version(); });
    auto record = std::make_shared<FFmpegVersion>("5.1.6", "gcc 12", "(c) FFmpeg", "--enable-x");
    // The second call sends its own request, hence invocation 1; the first answer is not reused.
    service->succeed(1, Object::custom(record));
    EXPECT_EQ(second.get().version(), "5.1.6");
}

TEST_F(TrelixFacade, HardwareEncoderLookup) {
    // These three are answered without asking the service, as the invocation count below confirms.
    // A custom codec is not looked up even when its name is that of a hardware encoder.
    EXPECT_FALSE(ffmpeg->hardwareEncoder(VideoCodec::png));
    EXPECT_FALSE(ffmpeg->hardwareEncoder(VideoCodec::copy));
    EXPECT_FALSE(ffmpeg->hardwareEncoder(VideoCodec::other("h264_videotoolbox")));
    EXPECT_EQ(service->invocationCount(), 0u);

    // The software encoder comes first in the list, so the lookup has to search beyond the first
    // entry.
    auto listing = [](const char* name) {
        return Object::fromJSON(nlohmann::json::parse(
            std::string(R"({"encoders":[{"format":"libx264","description":"x","support":["video"]},
               {"format":")") +
            name + R"(","description":"VT","support":["video"]}]})"));
    };
    // A plain codec leads to its hardware variant and a hardware variant to itself, while proRes
    // is found under "prores_videotoolbox" but returned as proRes. Names are compared with case,
    // so "H264_videotoolbox" does not match. A reply that is no listing gives no encoder instead
    // of an error.
    struct Case {
        VideoCodec asked;
        Object reply;
        std::optional<VideoCodec> found;
    } cases[] = {
        {VideoCodec::h264, listing("h264_videotoolbox"), VideoCodec::h264VideoToolbox},
        {VideoCodec::hevcVideoToolbox, listing("hevc_videotoolbox"), VideoCodec::hevcVideoToolbox},
        {VideoCodec::proRes, listing("prores_videotoolbox"), VideoCodec::proRes},
        {VideoCodec::h264, listing("H264_videotoolbox"), std::nullopt},
        {VideoCodec::hevc, Object::string("Success"), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The lambda refers to the loop's index, which is fine because get() ends the thread's
        // work before the index moves on.
        auto answer =
            std::async(std::launch::async, [&] { return ffmpeg->hardwareEncoder(cases[i].asked); });
        EXPECT_EQ(service->invocation(i).request.request(), "-encoders");
        service->succeed(i, cases[i].reply);
        EXPECT_EQ(answer.get(), cases[i].found) << i;
    }
    auto failing =
        std::async(std::launch::async, [&] { return ffmpeg->hardwareEncoder(VideoCodec::h264); });
    // The loop used the invocations 0 to 4, so this sixth request has the number of cases as its
    // index.
    service->failWithCode(std::size(cases), ServiceError::failure);
    // A failed listing means that no encoder was found; unlike the listing functions, the lookup
    // does not throw.
    EXPECT_FALSE(failing.get());
}

TEST_F(TrelixFacade, ListingsRunAJobEachTime) {
    // With a standing answer the blocking calls can be made directly on this thread.
    service->answerAllWith(Object::fromJSON(nlohmann::json::parse(
        R"({"codecs":[{"format":"h264","description":"H.264","support":["videoCodec"]}]})")));
    EXPECT_EQ(ffmpeg->codecs().size(), 1u);
    EXPECT_EQ(ffmpeg->codecs().size(), 1u);
    // Two calls made two requests, so the listing is not cached between them.
    ASSERT_EQ(service->invocationCount(), 2u);
    EXPECT_EQ(service->invocation(1).request.request(), "-codecs");
    EXPECT_THROW(ffmpeg->muxers(), FFmpegError); // no "formats" member in that reply
}

TEST_F(TrelixFacade, ProbeReadsTheReply) {
    auto probing = std::async(std::launch::async, [&] { return ffmpeg->probe(source); });
    EXPECT_EQ(service->invocation(0).request.request(), "-ffprobe");
    // The file is passed by token, as for a conversion, and the descriptor option comes before the
    // -i it belongs to.
    EXPECT_THAT(testing::normalised(service->invocation(0).request.arguments(),
                                    service->invocation(0).tokens),
                ElementsAre("-show_format", "-show_streams", "-fd", "T0", "-i", "fd:"));
    service->succeed(0, probeReply(12.5));
    EXPECT_EQ(probing.get().duration(), 12.5);

    auto failing = std::async(std::launch::async, [&] { return ffmpeg->probe(source); });
    // The plain "Success" text is not a probe result, so the call must throw although the service
    // reported no error.
    service->succeed(1);
    EXPECT_THROW(failing.get(), FFmpegError);
    // This can be called without a second thread because it throws before a request is sent;
    // otherwise it would block here for a reply.
    EXPECT_THROW(ffmpeg->probe(folder / "missing.mp4"), FFmpegError);
    EXPECT_EQ(service->invocationCount(), 2u); // nothing sent for a file it cannot open
}

TEST_F(TrelixFacade, ConvertReportsProgressAgainstTheProbedDuration) {
    std::mutex mutex;
    std::vector<std::optional<double>> fractions;
    const fs::path destination = folder / "converted.mp4";
    // convert() sends two requests in turn, the probe and then the conversion, and the second
    // waits for the reply to the first.
    auto converting = std::async(std::launch::async, [&] {
        return ffmpeg->convert(Conversion::from(source, destination), [&](const Progress& p) {
            std::lock_guard lock(mutex);
            fractions.push_back(p.fractionCompleted);
        });
    });
    EXPECT_EQ(service->invocation(0).request.request(), "-ffprobe");
    service->succeed(0, probeReply(10));
    auto& conversion = service->invocation(1);
    EXPECT_EQ(conversion.request.request(), "-ffmpeg");
    // convert() does not give out its job, so the status connection is opened through the endpoint
    // in the request.
    StatusSender sender(conversion.endpoint);
    sender.log(Domain::info, "not progress");
    // 5 seconds of the probed 10 give the fraction 0.5. The log line before it must not reach the
    // progress handler.
    sender.progress(testing::wireProgress(5, 1));
    // The sender is still open, so the record is awaited before the reply is scripted.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return fractions.size() == 1;
    }));
    service->succeed(1);
    EXPECT_EQ(converting.get(), destination);
    EXPECT_THAT(fractions, ElementsAre(0.5));

    // Without a probed duration the conversion still runs, without fractions.
    auto unprobed = std::async(std::launch::async, [&] {
        return ffmpeg->convert(Conversion::from(source, folder / "second.mp4"));
    });
    // Invocation 2 is the probe of this second run and 3 its conversion. The failed probe must not
    // end the run, or the reply to 3 would have no request to go to.
    service->failWithCode(2, ServiceError::invalidResponse);
    service->succeed(3);
    EXPECT_EQ(unprobed.get(), folder / "second.mp4");

    // A remote first input is not probed; a conversion without outputs has no result.
    auto remote = std::async(std::launch::async, [&] {
        return ffmpeg->convert(Conversion({Input::remote("https://a.invalid/v.mp4")}, {}));
    });
    // Invocation 4 is already the conversion: with a probe in front, its request would be
    // "-ffprobe".
    EXPECT_EQ(service->invocation(4).request.request(), "-ffmpeg");
    service->succeed(4);
    EXPECT_EQ(remote.get(), std::nullopt);
}

TEST_F(TrelixFacade, BuilderErrorsComeBeforeAnythingIsSent) {
    // All three errors are thrown on the calling thread instead of arriving through a job. The
    // last one is for a frame size with a zero side.
    EXPECT_THROW(ffmpeg->startConversion(Conversion::from(source, folder / "x.ogg")), FFmpegError);
    EXPECT_THROW(ffmpeg->run("-ffmpeg", {}, {folder / "missing"}, {}), FFmpegError);
    EXPECT_THROW(ffmpeg->startRawVideoDecode(source, {0, {0, 10}, 25}), FFmpegError);
    EXPECT_EQ(service->invocationCount(), 0u);
}

TEST_F(TrelixFacade, TwoPassLoudnessMeasuresThenNormalises) {
    AudioSettings audio = AudioSettings::aac(Bitrate::kbps(128));
    audio.loudness = LoudnessNormalization::streaming();
    const fs::path destination = folder / "loud.m4a";
    // The video is disabled and only the audio asks for a measurement, so the two passes come from
    // the loudness setting alone.
    Conversion conversion({Input(source)},
                          {Output(destination, std::nullopt, VideoSettings::disabled(), audio)},
                          std::nullopt, true);
    std::mutex mutex;
    std::vector<double> fractions;
    auto converting = std::async(std::launch::async, [&] {
        return ffmpeg->convert(conversion, [&](const Progress& p) {
            std::lock_guard lock(mutex);
            // A missing fraction is recorded as -1, which no real fraction can be, so it still
            // counts as a call.
            fractions.push_back(p.fractionCompleted.value_or(-1));
        });
    });
    service->succeed(0, probeReply(10));

    auto& measuring = service->invocation(1);
    auto first = joined(measuring.request.arguments());
    // The filter prints its measurements at info level, so a quieter log level would leave the
    // second pass without its values.
    EXPECT_THAT(first, HasSubstr("-loglevel repeat+level+info"));
    EXPECT_THAT(first, HasSubstr(":print_format=json[aout]"));
    // The measuring pass discards what it encodes. The pass options belong to two-pass video and
    // must be absent, and the destination must not be created yet.
    EXPECT_THAT(first, HasSubstr("-f null"));
    EXPECT_THAT(first, Not(HasSubstr("-pass")));
    EXPECT_THAT(first, Not(HasSubstr("-passlogfile")));
    EXPECT_FALSE(fs::exists(destination));
    {
        StatusSender sender(measuring.endpoint);
        sender.progress(testing::wireProgress(5));
        // The JSON arrives one log line at a time and without a level, after a header line that is
        // not JSON. The client has to find its start and put the lines together.
        sender.log(Domain::info, "[Parsed_loudnorm_0 @ 0x1]");
        for (const char* line : {"{", "\t\"input_i\" : \"-27.20\",", "\t\"input_tp\" : \"-9.40\",",
                                 "\t\"input_lra\" : \"6.10\",", "\t\"input_thresh\" : \"-37.50\",",
                                 "\t\"target_offset\" : \"0.30\"", "}"})
            sender.log(Domain::unkown, line);
    }
    // The first pass must report exactly one value before the second begins, so that the order of
    // the fractions is certain.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return fractions.size() == 1;
    }));
    service->succeed(1);

    auto& final = service->invocation(2);
    auto second = joined(final.request.arguments());
    // The texts are read as numbers and written again without trailing zeros: "-27.20" becomes
    // -27.2 and "0.30" becomes 0.3.
    EXPECT_THAT(second, HasSubstr("measured_I=-27.2:measured_TP=-9.4:measured_LRA=6.1:"
                                  "measured_thresh=-37.5:offset=0.3:linear=true[aout]"));
    EXPECT_THAT(second, Not(HasSubstr("print_format")));
    EXPECT_THAT(second, Not(HasSubstr("-f null")));
    {
        StatusSender sender(final.endpoint);
        sender.progress(testing::wireProgress(5));
        sender.progress(testing::wireProgress(10));
        // A record without an output time gives no fraction, even though the duration is known.
        FFmpegProgress noTime = testing::wireProgress(0);
        noTime.outTime.reset();
        sender.progress(noTime);
    }
    // One call from the measuring pass and three from the final one.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return fractions.size() == 4;
    }));
    service->succeed(2);
    EXPECT_EQ(converting.get(), destination);
    ASSERT_EQ(fractions.size(), 4u);
    // The measuring pass covers the first 0.33 of the whole: half of it is 0.5 * 0.33 = 0.165. The
    // final pass fills the rest, so its half is 0.33 + 0.5 * 0.67 = 0.665 and its end 1.0.
    EXPECT_DOUBLE_EQ(fractions[0], 0.165);
    EXPECT_DOUBLE_EQ(fractions[1], 0.665);
    EXPECT_DOUBLE_EQ(fractions[2], 1.0);
    EXPECT_EQ(fractions[3], -1); // no fraction stays without one
}

TEST_F(TrelixFacade, TwoPassLoudnessWithoutMeasurementStops) {
    AudioSettings audio;
    audio.loudness = LoudnessNormalization::broadcastEBU();
    Conversion conversion({Input(source)},
                          {Output(folder / "loud.m4a", std::nullopt, std::nullopt, audio)},
                          std::nullopt, true);
    auto converting = std::async(std::launch::async, [&] { return ffmpeg->convert(conversion); });
    service->failWithCode(0, ServiceError::failure); // the probe
    {
        StatusSender sender(service->invocation(1).endpoint);
        // The object is valid JSON split over two lines, but it lacks "target_offset". An
        // incomplete measurement has to count as none.
        sender.log(Domain::unkown, R"({"input_i":"-27","input_tp":"-1","input_lra":"6",)");
        sender.log(Domain::unkown, R"("input_thresh":"-37"})");
    }
    // The pass itself succeeds, so the error can only come from the missing values.
    service->succeed(1);
    try {
        converting.get();
        FAIL() << "a measurement without its offset was taken";
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::measurementFailed);
        EXPECT_EQ(
            error.errorDescription(),
            "The measuring pass produced no usable result (loudnorm printed no measurements).");
    }
    // The pause gives a wrongly started final pass time to show up. The count then covers the
    // probe and the measuring pass only.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(service->invocationCount(), 2u);
}

TEST_F(TrelixFacade, TwoPassVideoSharesOneScratchFolder) {
    VideoSettings video = VideoSettings::h264(20, EncoderPreset::fast);
    video.isTwoPass = true;
    auto conversion = Conversion::from(source, folder / "two.mp4", video);
    auto converting = std::async(std::launch::async, [&] { return ffmpeg->convert(conversion); });
    service->succeed(0, probeReply(4));
    // Both argument lists are copied, as they are compared after the run has ended.
    const auto firstArguments = service->invocation(1).request.arguments();
    service->succeed(1); // no measurement needed
    const auto finalArguments = service->invocation(2).request.arguments();
    service->succeed(2);
    EXPECT_EQ(converting.get(), folder / "two.mp4");

    // Gives the argument that follows an option, or an empty text if the option is absent or
    // stands last.
    auto after = [](const std::vector<std::string>& arguments, const std::string& option) {
        auto it = std::find(arguments.begin(), arguments.end(), option);
        return it == arguments.end() || it + 1 == arguments.end() ? std::string() : *(it + 1);
    };
    EXPECT_EQ(after(firstArguments, "-pass:v"), "1");
    EXPECT_EQ(after(finalArguments, "-pass:v"), "2");
    // The scratch folder is named in the argument after -passlogfile, and reading it back gives
    // its id and whether it is to be retained.
    auto retained = FFmpegRequest::scratch(after(firstArguments, "-passlogfile"));
    auto plain = FFmpegRequest::scratch(after(finalArguments, "-passlogfile"));
    ASSERT_TRUE(retained && plain);
    // The first pass writes statistics that the second reads, so both must name the same folder.
    // It is marked as retained in the first pass to outlive that job; the second has no successor
    // and does not mark it.
    EXPECT_TRUE(retained->isRetained);
    EXPECT_FALSE(plain->isRetained);
    EXPECT_EQ(retained->id, plain->id);
    EXPECT_THAT(firstArguments, Contains("null"));
    EXPECT_THAT(finalArguments, Not(Contains("null")));
}

TEST_F(TrelixFacade, AFailedFirstPassEndsTheRun) {
    VideoSettings video = VideoSettings::h264(20, EncoderPreset::fast);
    video.isTwoPass = true;
    auto converting = std::async(std::launch::async, [&] {
        return ffmpeg->convert(Conversion::from(source, folder / "two.mp4", video));
    });
    service->succeed(0, probeReply(4));
    service->failWithCode(1, ServiceError::invalidArgument);
    try {
        converting.get();
        FAIL();
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::failed);
        // The caller sees the service's own error from the first pass, not a general one about the
        // two-pass run.
        EXPECT_EQ(error.serviceError(), ServiceError(ServiceError::invalidArgument));
    }
    std::this_thread::sleep_for(50ms);
    // The probe and the first pass; the second pass would fail without the statistics of the
    // first, so it must not be sent.
    EXPECT_EQ(service->invocationCount(), 2u);
}

TEST_F(TrelixFacade, RawVideoDecodeReadsFramesFromThePipe) {
    // Frames of 2 by 2 pixels take 12 bytes here, which is 3 bytes for each pixel.
    RawVideoDecodeOptions options{0, {2, 2}, 25};
    auto decode = ffmpeg->startRawVideoDecode(source, options);
    {
        auto& request = service->invocation(0);
        // The first handle is the input file and the second the writing end of the pipe. This must
        // stop the test, since handle 1 is used below.
        ASSERT_EQ(request.handles.size(), 2u);
        // 12 * 2 + 5 = 29 bytes. That fits into the pipe's buffer, so the write completes although
        // nobody is reading yet.
        std::string frames(12 * 2 + 5, 'x'); // two frames and a partial one
        ASSERT_EQ(::write(request.handles[1].fd(), frames.data(), frames.size()),
                  static_cast<ssize_t>(frames.size()));
        // A pipe reports its end only after the last writing end is closed. Without this the third
        // readFrame() would block instead of returning false.
        request.handles.clear(); // the task's copy of the writing end goes
    }
    std::vector<std::uint8_t> frame;
    EXPECT_TRUE(decode->readFrame(frame));
    EXPECT_EQ(frame.size(), 12u);
    EXPECT_TRUE(decode->readFrame(frame));
    // The 5 bytes left over are no full frame, so they are not delivered and the stream simply
    // ends.
    EXPECT_FALSE(decode->readFrame(frame));
    service->succeed(0);
    // The frames were readable before the reply came; wait() then reports how the job itself ended
    // and throws only if it failed.
    decode->wait();

    auto cancelled = ffmpeg->startRawVideoDecode(source, options);
    cancelled->cancel();
    cancelled->cancel();
    EXPECT_EQ(service->cancelledJobs().size(), 1u);
    service->failWithCode(1, ServiceError::cancelled);
    try {
        // The cancellation surfaces here as an exception, once the service has confirmed it.
        cancelled->wait();
        FAIL();
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::cancelled);
    }
}

// This test stands outside the fixture because it needs the client's real transport, under a name
// that no service answers to in the test run.
TEST(TrelixFacadeWithoutService, AnUnknownServiceNameFailsEveryJob) {
    auto ffmpeg = FFmpeg::create(FFmpeg::defaultServiceName);
    try {
        ffmpeg->version();
        FAIL() << "a service that does not exist answered";
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::serviceUnavailable);
        EXPECT_THAT(error.errorDescription(),
                    ::testing::StartsWith("The FFmpeg service is unavailable ("));
    }
    // The lookup treats the unreachable service like any other failure and finds no encoder.
    EXPECT_FALSE(ffmpeg->hardwareEncoder(VideoCodec::h264));
    // Jobs that fail for want of a service must leave the live list as well.
    EXPECT_EQ(ffmpeg->liveJobCount(), 0u);
}

} // namespace
} // namespace trelix
