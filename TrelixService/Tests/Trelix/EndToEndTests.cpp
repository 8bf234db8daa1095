// The client library through the real service, task and ffmpeg: remuxes,
// probes, listings, two-pass runs, raw decodes, cancellation and errors, on
// media generated at test time. Skipped while the service is not built.
#include "FixtureServer.h"
#include "Linkwell/ServiceCatalog.h"
#include "MediaFixtures.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace trelix {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

// GoogleTest builds a new fixture object for each test, so the temporary folder and the client are
// never shared between two tests.
class TrelixServiceRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the client
        // pointer left null here is not dereferenced by a skipped test.
        if (!testing::bundledService())
            GTEST_SKIP() << "The transcoding service is not in the bundle (" << ORVANE_BUNDLE_DIR
                         << "/libexec/TrelixService/TrelixService); skipping the end-to-end tests.";
        ffmpeg = FFmpeg::create(TrelixInterfaces::serviceName);
    }

    static fs::path media(const char* item) {
        return orvane::fixtures::MediaFixtures::get().path(item);
    }

    // The integrated loudness of a file's audio, measured by a loudnorm run.
    double integratedLoudness(const fs::path& file) {
        // The measurement exists only as text in the job's log, so this helper builds the request
        // itself and keeps the job, where convert would hand back just the destination path.
        Output output(folder / "measure.wav", std::nullopt, VideoSettings::disabled());
        AudioSettings audio;
        audio.loudness = LoudnessNormalization::streaming();
        output.audio = audio;
        Conversion measuring({Input(file)}, {output}, std::nullopt, true);
        RequestBuilder::Pass pass;
        // These flags ask for a measuring run: its loudnorm figures are wanted, not the audio it
        // decodes, so the path given above only completes the Output.
        pass.discardsOutput = true;
        pass.measuresLoudness = true;
        auto built = RequestBuilder::request(measuring, pass);
        auto job = ffmpeg->start(built, std::nullopt);
        // value() blocks until the job ends and throws if it failed, so the log is not parsed for
        // a broken run.
        job->value();
        // The log lines reach the listener separately from the result, so the helper allows up to
        // two seconds for their delivery before it reads the log.
        job->listener()->waitUntilDelivered(std::chrono::seconds(2));
        auto measurement = LoudnessMeasurement::parsing(job->log());
        // An ASSERT macro can't be used here, because it returns without a value and this function
        // returns a double. The fallback of 0 also fails both range checks in the loudness test,
        // since 0 is neither below -35 nor within 1.5 of -16.
        EXPECT_TRUE(measurement);
        return measurement ? measurement->integrated : 0;
    }

    testing::TempFolder folder;
    std::shared_ptr<FFmpeg> ffmpeg;
};

TEST_F(TrelixServiceRoad, VersionNamesTheBuildAndItsLibraries) {
    auto version = ffmpeg->version();
    // This has to be an ASSERT, as the next check reads the first character.
    ASSERT_FALSE(version.version().empty());
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.version()[0])))
        << version.version();
    // Accepts printable ASCII only, 0x20 to 0x7e, so a stray newline or control byte left over
    // from splitting the output would fail here.
    EXPECT_TRUE(std::all_of(version.configuration().begin(), version.configuration().end(),
                            [](char c) { return c >= 0x20 && c < 0x7f; }))
        << version.configuration();
    EXPECT_THAT(version.configuration(), HasSubstr("--"));
    EXPECT_TRUE(version.libraries.count("libavcodec"));
}

TEST_F(TrelixServiceRoad, TheTasksRawCaptureSwitchInTheApplicationsEnvironmentIsNotPassedOn) {
    // A service of its own, started while the switch stands in this
    // process's environment.
    ::setenv("CINDERJOB_CAPTURE_RAW", "1", 1);
    // The suffix gives the service a name no other test uses, so the request can't be answered by
    // an instance that was started before the variable was set.
    const std::string name = std::string(TrelixInterfaces::serviceName) + ".raw-capture-test";
    // The name must be in the catalogue before a client asks for it. It points at the same bundled
    // executable as the regular service.
    linkwell::ServiceCatalog::shared().registerExecutable(
        name, TrelixInterfaces::bundledServiceExecutable());
    auto own = FFmpeg::create(name);
    std::string version;
    // EXPECT_NO_THROW keeps an exception from leaving the test early, so the name is still
    // unregistered and the variable still removed for the tests that follow in this process.
    EXPECT_NO_THROW(version = own->version().version());
    EXPECT_FALSE(version.empty());
    // The client is released first, so nothing in this test still uses the name when it is taken
    // out of the catalogue.
    own.reset();
    linkwell::ServiceCatalog::shared().unregister(name);
    ::unsetenv("CINDERJOB_CAPTURE_RAW");
}

// The download manager's remux: a DASH video track and audio track into one
// MP4 whose index comes first.
TEST_F(TrelixServiceRoad, RemuxOfVideoAndAudioTracksGivesFastStartMP4) {
    const fs::path destination = folder / "video.mp4";
    Output output(destination, std::nullopt, VideoSettings::copy(), AudioSettings::copy());
    // Input indexes follow the order of the input list: the picture comes from input 0 and the
    // sound from input 1. Swapping the inputs without changing the maps would ask each file for a
    // stream it lacks.
    output.streamMaps = {StreamMap::video(0), StreamMap::audio(1)};
    output.optimizeForStreaming = true;
    Conversion remux({Input(media("dash_video_h264_180")), Input(media("dash_audio_aac_en"))},
                     {output}, std::nullopt, true);

    auto job = ffmpeg->startConversion(remux);
    // Atomic because the subscriber may be called on a thread other than the one that reads the
    // count.
    std::atomic<int> progressEvents{0};
    auto subscription = job->subscribe([&](const JobEvent& event) {
        if (std::holds_alternative<Progress>(event))
            ++progressEvents;
    });
    // The promise lets the test wait for the completion handler, which need not have run by the
    // time value() returns. A second call of the handler would make set_value throw.
    std::promise<bool> completed;
    job->onCompletion([&](const JobOutcome& outcome) { completed.set_value(outcome.succeeded()); });
    auto value = job->value();
    EXPECT_EQ(value.asString() ? *value.asString() : "", "Success");
    EXPECT_TRUE(completed.get_future().get());
    EXPECT_GT(progressEvents.load(), 0);

    auto boxes = testing::topLevelBoxes(destination);
    // The three boxes are ftyp, moov and mdat. Others may sit between moov and mdat, which is why
    // the media data is looked up as the last box and not at index 2.
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "ftyp");
    EXPECT_EQ(boxes[1], "moov");
    EXPECT_EQ(boxes.back(), "mdat");

    auto info = ffmpeg->probe(destination);
    ASSERT_EQ(info.videoStreams().size(), 1u);
    ASSERT_EQ(info.audioStreams().size(), 1u);
    EXPECT_EQ(info.videoStreams()[0].codecName(), "h264");
    EXPECT_EQ(info.audioStreams()[0].codecName(), "aac");
    // A missing duration becomes 0 and so fails the range check, without an empty optional being
    // dereferenced. The other value_or calls in these tests work the same way.
    EXPECT_NEAR(info.duration().value_or(0), 12.0, 0.2);
    // The test still holds its job handle here, so this shows that a finished job stops counting
    // as live even while a client keeps the object.
    EXPECT_EQ(ffmpeg->liveJobCount(), 0u);
}

TEST_F(TrelixServiceRoad, ProbeOfGeneratedClipDecodesIntoMediaInfo) {
    ProbeOptions options;
    // Chapters are requested explicitly so that the empty list checked at the end is an answer
    // from the probe and not the effect of never asking.
    options.showChapters = true;
    auto info = ffmpeg->probe(media("progressive"), options);
    ASSERT_TRUE(info.format());
    EXPECT_THAT(info.format()->formatName(), HasSubstr("mp4"));
    EXPECT_NEAR(info.duration().value_or(0), 4.0, 0.1);
    EXPECT_GT(info.format()->size().value_or(0), 0);
    EXPECT_GT(info.format()->bitrate().value_or(Bitrate(0)).bitsPerSecond, 0);

    ASSERT_EQ(info.videoStreams().size(), 1u);
    const auto video = info.videoStreams()[0];
    EXPECT_EQ(video.codecName(), "h264");
    EXPECT_EQ(video.frameSize(), (FrameSize{320, 180}));
    EXPECT_NEAR(video.frameRate().value_or(0), 25.0, 0.01);
    EXPECT_NEAR(video.duration().value_or(0), 4.0, 0.1);

    ASSERT_EQ(info.audioStreams().size(), 1u);
    const auto audio = info.audioStreams()[0];
    EXPECT_EQ(audio.codecName(), "aac");
    EXPECT_GT(audio.sampleRate().value_or(0), 0);
    EXPECT_GE(audio.channels().value_or(0), 1);
    EXPECT_TRUE(info.chapters().empty());
}

TEST_F(TrelixServiceRoad, CapabilityListingsOfTheRealTask) {
    auto codecs = ffmpeg->codecs();
    auto h264 = std::find_if(codecs.begin(), codecs.end(),
                             [](const Codec& c) { return c.name() == "h264"; });
    // find_if returns end() when the name is absent, so each ASSERT_NE in this test guards the
    // dereferences below it.
    ASSERT_NE(h264, codecs.end());
    EXPECT_EQ(h264->kind(), MediaKind::video);
    EXPECT_TRUE(h264->canDecode());
    EXPECT_TRUE(h264->isLossy());

    auto encoders = ffmpeg->encoders();
    auto x264 = std::find_if(encoders.begin(), encoders.end(),
                             [](const Coder& c) { return c.name() == "libx264"; });
    ASSERT_NE(x264, encoders.end());
    EXPECT_EQ(x264->kind(), MediaKind::video);
    auto decoders = ffmpeg->decoders();
    EXPECT_TRUE(std::any_of(decoders.begin(), decoders.end(), [](const Coder& c) {
        return c.name() == "aac" && c.kind() == MediaKind::audio;
    }));

    auto muxers = ffmpeg->muxers();
    auto mp4 = std::find_if(muxers.begin(), muxers.end(),
                            [](const ContainerFormat& f) { return f.name() == "mp4"; });
    ASSERT_NE(mp4, muxers.end());
    EXPECT_TRUE(mp4->canMux());
    auto demuxers = ffmpeg->demuxers();
    EXPECT_TRUE(std::all_of(demuxers.begin(), demuxers.end(),
                            [](const ContainerFormat& f) { return f.canDemux(); }));
    EXPECT_FALSE(ffmpeg->formats().empty());
    auto devices = ffmpeg->devices();
    // lavfi is FFmpeg's virtual input device, and the loudness test further down relies on it to
    // generate its tone.
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(),
                            [](const ContainerFormat& f) { return f.name() == "lavfi"; }));

    auto filters = ffmpeg->filters();
    EXPECT_TRUE(std::any_of(filters.begin(), filters.end(),
                            [](const Filter& f) { return f.name() == "loudnorm"; }));
    auto pixelFormats = ffmpeg->pixelFormats();
    auto rgb24 = std::find_if(pixelFormats.begin(), pixelFormats.end(),
                              [](const PixelFormat& p) { return p.name() == "rgb24"; });
    ASSERT_NE(rgb24, pixelFormats.end());
    // The three figures must agree with one another: three components of 8 bits each make 24 bits
    // per pixel, and the depth list spells out the same 8-8-8.
    EXPECT_EQ(rgb24->componentCount(), 3);
    EXPECT_EQ(rgb24->bitsPerPixel(), 24);
    EXPECT_EQ(rgb24->bitDepths(), "8-8-8");
    auto sampleFormats = ffmpeg->sampleFormats();
    EXPECT_TRUE(std::any_of(sampleFormats.begin(), sampleFormats.end(), [](const SampleFormat& s) {
        return s.name() == "s16" && s.bitDepth() == 16;
    }));
    auto layouts = ffmpeg->channelLayouts();
    EXPECT_TRUE(std::any_of(layouts.standard().begin(), layouts.standard().end(),
                            [](const ChannelLayout& l) { return l.name() == "stereo"; }));
    EXPECT_FALSE(layouts.individual().empty());
    auto protocols = ffmpeg->protocols();
    EXPECT_THAT(protocols.input(), Contains("https"));
    EXPECT_THAT(protocols.output(), Contains("file"));
    EXPECT_THAT(ffmpeg->bitstreamFilters(), Contains("h264_mp4toannexb"));
    auto colors = ffmpeg->colors();
    EXPECT_TRUE(std::any_of(colors.begin(), colors.end(), [](const NamedColor& c) {
        return c.name() == "AliceBlue" && c.rgb() == "#f0f8ff";
    }));
    EXPECT_FALSE(ffmpeg->license().empty());

    // Debian's FFmpeg has no VideoToolbox encoders.
    EXPECT_FALSE(ffmpeg->hardwareEncoder(VideoCodec::h264));
    EXPECT_FALSE(ffmpeg->hardwareEncoder(VideoCodec::hevc));
}

// Both encoder runs have to share one scale from 0 to 1. If each run counted from 0 to 1 by
// itself, a caller's progress bar would fill up twice.
TEST_F(TrelixServiceRoad, X264TwoPassReportsOneProgressLine) {
    const fs::path destination = folder / "two-pass.mp4";
    VideoSettings video;
    video.codec = VideoCodec::h264;
    video.bitrate = Bitrate::kbps(150);
    video.preset = EncoderPreset::ultrafast;
    video.isTwoPass = true;
    auto conversion =
        Conversion::from(media("progressive"), destination, video, AudioSettings::disabled());

    // The progress handler may run on another thread, so the vector is guarded while it is filled.
    // It is read without the lock only after convert has returned.
    std::mutex mutex;
    std::vector<double> fractions;
    auto result = ffmpeg->convert(conversion, [&](const Progress& progress) {
        std::lock_guard lock(mutex);
        if (progress.fractionCompleted)
            fractions.push_back(*progress.fractionCompleted);
    });
    EXPECT_EQ(result, destination);
    ASSERT_FALSE(fractions.empty());
    // The small allowance above 1 absorbs floating-point rounding in the division and scaling.
    EXPECT_TRUE(std::all_of(fractions.begin(), fractions.end(),
                            [](double f) { return f >= 0 && f <= 1.0 + 1e-9; }));
    // Both runs reported: some fraction of the first third, and the end.
    EXPECT_TRUE(
        std::any_of(fractions.begin(), fractions.end(), [](double f) { return f <= 0.33; }));
    // Looks at the largest fraction, not the last one stored, and accepts anything from 0.95 to
    // 1.05.
    EXPECT_NEAR(*std::max_element(fractions.begin(), fractions.end()), 1.0, 0.05);

    auto info = ffmpeg->probe(destination);
    ASSERT_EQ(info.videoStreams().size(), 1u);
    EXPECT_TRUE(info.audioStreams().empty());
    EXPECT_EQ(info.videoStreams()[0].codecName(), "h264");
}

TEST_F(TrelixServiceRoad, TwoPassLoudnessNormalisesToItsTarget) {
    const fs::path quiet = folder / "quiet.m4a";
    // Generates six seconds of a 440 Hz tone and lowers it by 30 dB, which puts the source far
    // below the target, so a conversion that left the level alone could not pass.
    testing::runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6",
                        "-af", "volume=-30dB", "-c:a", "aac", quiet.string()});
    const double before = integratedLoudness(quiet);

    const fs::path destination = folder / "normalised.m4a";
    AudioSettings audio = AudioSettings::aac(Bitrate::kbps(128));
    audio.loudness = LoudnessNormalization::streaming();
    Output output(destination, std::nullopt, VideoSettings::disabled(), audio);
    Conversion conversion({Input(quiet)}, {output}, std::nullopt, true);
    // No two-pass flag is set on the settings; the loudness target alone must make the conversion
    // measure first and then apply the correction.
    ASSERT_TRUE(conversion.requiresTwoPasses());
    EXPECT_EQ(ffmpeg->convert(conversion), destination);

    const double after = integratedLoudness(destination);
    // Confirms that the source really was quiet, so the check after it proves a change. The result
    // may lie between -17.5 and -14.5.
    EXPECT_LT(before, -35.0);
    EXPECT_NEAR(after, -16.0, 1.5);
}

TEST_F(TrelixServiceRoad, RawRGBDecodeDeliversWholeFrames) {
    // Asks for frames of 32 by 18 pixels at 5 per second, small enough to count every byte. At 3
    // bytes per pixel a frame takes 32 * 18 * 3 = 1728 bytes.
    RawVideoDecodeOptions options{0, {32, 18}, 5};
    auto decode = ffmpeg->startRawVideoDecode(media("progressive"), options);
    std::vector<std::uint8_t> frame;
    int frames = 0;
    std::size_t bytes = 0;
    // readFrame refills the same buffer on each call and returns false once the frames run out, so
    // the size has to be added up inside the loop.
    while (decode->readFrame(frame)) {
        ++frames;
        bytes += frame.size();
    }
    decode->wait();
    // 4 seconds at 5 frames per second; ffmpeg may repeat the last frames.
    EXPECT_GE(frames, 19);
    EXPECT_LE(frames, 23);
    // The total must be an exact multiple of the frame size: 20 frames give 34560 bytes. A short
    // read passed on as a frame would break the equality.
    EXPECT_EQ(bytes, static_cast<std::size_t>(frames) * 32 * 18 * 3);
    EXPECT_EQ(options.bytesPerFrame(), 32 * 18 * 3);
}

TEST_F(TrelixServiceRoad, CancellingARunningConversion) {
    const fs::path destination = folder / "cancelled.mkv";
    Input input(media("progressive"));
    input.readAtNativeRate = true; // four seconds of wall-clock time
    Conversion conversion(
        {input}, {Output(destination, std::nullopt, VideoSettings::copy(), AudioSettings::copy())},
        std::nullopt, true);
    auto job = ffmpeg->startConversion(conversion);
    auto events = job->events();
    // Taking the first event before cancelling ensures that the job has started, so the test
    // covers a running job and not one still waiting.
    ASSERT_TRUE(events.next()); // running
    job->cancel();
    // The repeated call is deliberate: a second cancel must neither throw nor change the error
    // reported below.
    job->cancel();
    try {
        job->value();
        FAIL() << "a cancelled job succeeded";
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::cancelled);
        EXPECT_STREQ(error.what(), "The operation was cancelled.");
    }
    // Reads the event stream to its end. The loop finishes only if cancellation closes the stream,
    // so a reader of events isn't left waiting.
    while (events.next()) {
    }
}

TEST_F(TrelixServiceRoad, StopRequestCancelsTheAwaitedConvert) {
    Input input(media("progressive"));
    input.readAtNativeRate = true;
    Conversion conversion({input},
                          {Output(folder / "stopped.mkv", std::nullopt, VideoSettings::copy())},
                          std::nullopt, true);
    // The stop source, the flag and the conversion are declared before the future because the
    // lambda captures them by reference. The destructor of a future from std::async waits for its
    // thread, so they outlive it even if the test leaves early.
    std::stop_source stop;
    std::atomic<bool> started{false};
    // convert blocks its caller, so it runs on a thread of its own while this one requests the
    // stop.
    auto waiting = std::async(std::launch::async, [&] {
        return ffmpeg->convert(
            conversion, [&](const Progress&) { started = true; }, stop.get_token());
    });
    // The first progress report shows that ffmpeg is at work, so the stop request reaches a
    // conversion already under way. Reading at native rate leaves time for it.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.request_stop();
    try {
        // get() rethrows on this thread the exception that convert raised on the other one.
        waiting.get();
        FAIL() << "the conversion was not cancelled";
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::cancelled);
    }
}

TEST_F(TrelixServiceRoad, FFmpegFailureCarriesItsOwnErrorLineAndDropsTheEmptyOutput) {
    const fs::path destination = folder / "never.mp4";
    VideoSettings video;
    // The made-up name has to travel all the way to ffmpeg, since the point is to see ffmpeg's own
    // complaint come back and not a refusal by the client.
    video.codec = VideoCodec::other("no_such_encoder");
    auto job = ffmpeg->startConversion(Conversion::from(media("progressive"), destination, video));
    try {
        job->value();
        FAIL() << "an unknown encoder was accepted";
    } catch (const FFmpegError& error) {
        // The service error is looked at only for the failed kind, so a different kind ends the
        // test here.
        ASSERT_EQ(error.kind(), FFmpegError::Kind::failed);
        EXPECT_EQ(error.serviceError(), ServiceError(ServiceError::failure));
        // The description is expected to quote the log's error line, which names the encoder, and
        // not just a general failure text.
        EXPECT_THAT(error.errorDescription(), HasSubstr("no_such_encoder"));
    }
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(TrelixServiceRoad, ProbeOfSomethingThatIsNotMediaFails) {
    const fs::path text = folder / "notes.txt";
    testing::writeFile(text, "not a media file\n");
    try {
        ffmpeg->probe(text);
        FAIL() << "a text file probed as media";
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::failed);
        EXPECT_FALSE(error.errorDescription().empty());
    }
}

// A remote HLS input is read by ffmpeg itself, within its protocol
// whitelist, with the caller's request headers.
TEST_F(TrelixServiceRoad, RemoteHLSInputWithHeaders) {
    // Serves the generated media folder over HTTP and records the requests, which lets the test
    // inspect what ffmpeg actually sent.
    orvane::fixtures::FixtureServer server(orvane::fixtures::MediaFixtures::get().dir());
    const fs::path destination = folder / "from-hls.mp4";
    Output output(destination, std::nullopt, VideoSettings::copy(), AudioSettings::copy());
    // Names the first video and first audio stream explicitly, so the result holds one of each
    // however many variants the master playlist offers.
    output.streamMaps = {StreamMap::video(0, 0), StreamMap::audio(0, 0)};
    Conversion conversion({Input::remote(server.url("/hls/master.m3u8"), std::nullopt, std::nullopt,
                                         {}, {{"X-Orvane-Test", "hls"}})},
                          {output}, std::nullopt, true);
    EXPECT_EQ(ffmpeg->convert(conversion), destination);

    auto info = ffmpeg->probe(destination);
    EXPECT_EQ(info.videoStreams().size(), 1u);
    EXPECT_EQ(info.audioStreams().size(), 1u);
    auto requests = server.requestsTo("/hls/master.m3u8");
    ASSERT_FALSE(requests.empty());
    // The header was set in mixed case and is looked up in lower case, which works because HTTP
    // header names ignore case.
    EXPECT_EQ(requests.front().header("x-orvane-test"), "hls");
}

} // namespace
} // namespace trelix
