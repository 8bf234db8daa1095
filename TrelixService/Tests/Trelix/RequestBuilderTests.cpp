// The argument builder: exact ffmpeg argument lists (file tokens shown as
// T0, T1, … in opening order), the muxer choice, the loudness graph, the
// stream settings, and what a failing build leaves behind.
#include "Trelix/RawVideoDecode.h"
#include "Trelix/RemoteInput.h"
#include "Trelix/RequestBuilder.h"
#include "Trelix/StreamArguments.h"
#include "TrelixServiceFramework/UUID.h"
#include "TrelixTestSupport.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelix {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::normalised;

// The open descriptors of this process.
std::size_t openDescriptors() {
    // Listing the folder opens a descriptor of its own, which is counted too. It adds the same to
    // each call, so comparing two counts is sound while a single count is one too high.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Returns a copy of the error, so a test can check its kind, text and file after the stack has
// unwound. A body that finishes normally ends the test with a runtime_error, and other exception
// types pass straight through.
template <class Body> FFmpegError thrown(Body body) {
    try {
        body();
    } catch (const FFmpegError& error) {
        return error;
    }
    throw std::runtime_error("no FFmpegError was thrown");
}

// Gives each test its own folder with two inputs of known, different contents. Tests read the
// bytes back to show that a refused build left the input alone.
class TrelixRequestBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        video = folder / "video.mp4";
        audio = folder / "audio.mp4";
        testing::writeFile(video, "video bytes");
        testing::writeFile(audio, "audio bytes");
    }

    // The tests place their outputs in here as well, so a check that a file does not exist cannot
    // be upset by another test's leftovers.
    testing::TempFolder folder;
    fs::path video, audio;
};

TEST_F(TrelixRequestBuilder, WorkedRemuxExample) {
    const fs::path destination = folder / "out.mp4";
    // No container is given, so the muxer "mp4" in the expected list comes from the file
    // extension.
    Output output(destination, std::nullopt, VideoSettings::copy(), AudioSettings::copy());
    output.streamMaps = {StreamMap::video(0), StreamMap::audio(1)};
    output.optimizeForStreaming = true;
    Conversion remux({Input(video), Input(audio)}, {output}, std::nullopt, true);

    auto built = RequestBuilder::request(remux);
    EXPECT_EQ(built.request.request(), "-ffmpeg");
    // Each file argument becomes a descriptor option plus the fixed name "fd:". The inputs are
    // numbered in their own order and the output comes last, which is why it is T2.
    EXPECT_THAT(normalised(built),
                ElementsAre("-y", "-fd", "T0", "-i", "fd:", "-fd", "T1", "-i", "fd:", "-map", "0:v",
                            "-map", "1:a", "-c:v", "copy", "-c:a", "copy", "-movflags",
                            "+faststart", "-f", "mp4", "-fd", "T2", "fd:"));
    // Tokens and handles run in parallel, one of each per file, and the checks below rely on that
    // pairing by position.
    ASSERT_EQ(built.tokens.size(), 3u);
    ASSERT_EQ(built.handles.size(), 3u);
    for (const auto& token : built.tokens) {
        EXPECT_EQ(token.rfind(FFmpegRequest::tokenPrefix, 0), 0u);
        // A token is the prefix, 36 characters and one closing byte, \x01, which the next check
        // looks at.
        EXPECT_EQ(token.size(), FFmpegRequest::tokenPrefix.size() + 36 + 1);
        EXPECT_EQ(token.back(), '\x01');
    }
    // The destination did not exist, so the build created it and lists it as a placeholder. A file
    // that was there before is not listed, as a later test shows.
    EXPECT_EQ(built.placeholders, std::vector<fs::path>{destination});
    EXPECT_TRUE(fs::exists(destination));
    // Handle i is the file of token i.
    struct stat handleStat {
    }, fileStat{};
    // Comparing inodes shows that handle 1 really is the audio file, which a path or a descriptor
    // number could not prove.
    ASSERT_EQ(::fstat(built.handles[1].fd(), &handleStat), 0);
    ASSERT_EQ(::stat(audio.c_str(), &fileStat), 0);
    EXPECT_EQ(handleStat.st_ino, fileStat.st_ino);
    // F_GETFL returns the access mode together with other status flags, so the mask has to come
    // before the comparison.
    EXPECT_EQ(::fcntl(built.handles[2].fd(), F_GETFL) & O_ACCMODE, O_WRONLY);
}

TEST_F(TrelixRequestBuilder, ArgumentOrderOfInputsAndOutputs) {
    // The input's settings must all land before its "-i", since ffmpeg applies options to the next
    // file named. The seek and duration here become "-ss 5.0 -t 30.0" in front of the input.
    Input input(video, TimeRange{5.0, 30.0}, true, "mov",
                HardwareAcceleration(HardwareAcceleration::videoToolbox), {"-probesize", "32"});
    Output output(folder / "clip.mkv");
    output.video = VideoSettings::h264(20, EncoderPreset::fast);
    output.audio = AudioSettings::copy();
    output.subtitles = SubtitleSettings::disabled();
    // Overrides are written after the general settings, so "-an" follows "-c:a copy -sn".
    // Disabling gives the bare "-an", without the stream index 1 of the selector.
    output.streamOverrides.emplace_back(StreamSelector::audio(1), AudioSettings::disabled());
    // This limit belongs to the output and so appears after the input as a second "-t". A range
    // that starts at the beginning adds no "-ss".
    output.timeRange = TimeRange::first(10);
    output.frameLimit = 250;
    // Metadata comes out sorted by key, artist before title, whatever order it is written in here.
    output.metadata = {{"title", "A"}, {"artist", "B"}};
    output.optimizeForStreaming = true; // no effect on Matroska
    // These come after "-f" and directly before the output's descriptor, while the conversion's
    // own extra options, "-threads 2", follow "-y" at the very front.
    output.additionalOptions = {"-max_muxing_queue_size", "1024"};
    Conversion conversion({input}, {output}, std::nullopt, true, {"-threads", "2"});

    EXPECT_THAT(normalised(RequestBuilder::request(conversion)),
                ElementsAre("-y", "-threads", "2", "-hwaccel", "videotoolbox", "-re", "-f", "mov",
                            "-ss", "5.0", "-t", "30.0", "-probesize", "32", "-fd", "T0", "-i",
                            "fd:", "-c:v", "libx264", "-crf:v", "20", "-preset:v", "fast", "-c:a",
                            "copy", "-sn", "-an", "-t", "10.0", "-frames:v", "250", "-metadata",
                            "artist=B", "-metadata", "title=A", "-f", "matroska",
                            "-max_muxing_queue_size", "1024", "-fd", "T1", "fd:"));
}

TEST_F(TrelixRequestBuilder, MuxerByContainerOrExtension) {
    // Extensions are matched without regard to case, as a.M4V shows, and a container that is set
    // beats the extension, so a.mp4 with webm gives "webm". Fast start depends on the resulting
    // muxer: mp4, mov and ipod get it, even when the name came through Container::other.
    struct Case {
        const char* name;
        std::optional<Container> container;
        const char* muxer;
        bool fastStart;
    } cases[] = {
        {"a.mp4", std::nullopt, "mp4", true},
        {"a.M4V", std::nullopt, "mp4", true},
        {"a.mov", std::nullopt, "mov", true},
        {"a.m4a", std::nullopt, "ipod", true},
        {"a.mkv", std::nullopt, "matroska", false},
        {"a.webm", std::nullopt, "webm", false},
        {"a.wav", std::nullopt, "wav", false},
        {"a.mp3", std::nullopt, "mp3", false},
        {"a.flac", std::nullopt, "flac", false},
        {"a.aac", std::nullopt, "adts", false},
        {"a.bin", Container::m4a, "ipod", true},
        {"a.bin", Container::other("mov"), "mov", true},
        {"a.bin", Container::other("matroska"), "matroska", false},
        {"a.mp4", Container::webm, "webm", false},
        {"a.jpg", Container::image, "image2pipe", false},
    };
    for (const auto& c : cases) {
        Output output(folder / c.name, c.container);
        // Each case asks for fast start, so whether the option appears depends on the muxer alone.
        output.optimizeForStreaming = true;
        EXPECT_EQ(RequestBuilder::container(output), c.muxer) << c.name;
        // An empty input list is accepted, which keeps the table to outputs. Overwriting has to be
        // allowed because a.mp4 and a.bin occur more than once and the first build leaves the file
        // behind.
        auto built = RequestBuilder::request(Conversion({}, {output}, std::nullopt, true));
        auto arguments = normalised(built);
        bool hasFastStart =
            std::find(arguments.begin(), arguments.end(), "+faststart") != arguments.end();
        EXPECT_EQ(hasFastStart, c.fastStart) << c.name;
    }
    // An unlisted extension and a missing one fail alike. An image extension such as .png is not
    // enough by itself, although Container::image exists.
    for (const char* name : {"a.ogg", "a.png", "noextension"}) {
        auto error = thrown([&] { RequestBuilder::container(Output(folder / name)); });
        EXPECT_EQ(error.kind(), FFmpegError::Kind::indeterminateContainer);
        EXPECT_EQ(error.errorDescription(), "The output format for " + std::string(name) +
                                                " could not be determined; set Output.container.");
    }
}

TEST_F(TrelixRequestBuilder, UnknownContainerFailsBeforeAnythingIsOpened) {
    // The good output stands first on purpose: its absence afterwards shows that the containers of
    // all outputs are settled before the first file is created.
    Conversion conversion({Input(video)}, {Output(folder / "a.mp4"), Output(folder / "b.ogg")},
                          std::nullopt, true);
    EXPECT_EQ(thrown([&] { RequestBuilder::request(conversion); }).kind(),
              FFmpegError::Kind::indeterminateContainer);
    EXPECT_FALSE(fs::exists(folder / "a.mp4"));
}

TEST_F(TrelixRequestBuilder, ExistingOutputWithoutOverwriteFailsBeforeAnythingIsCreated) {
    testing::writeFile(folder / "movie.mkv", "old");
    // The overwrite argument is left out, and the default is to refuse. The fresh output precedes
    // the existing one, so a check made file by file while creating would leave first.mp4 behind.
    Conversion conversion({Input(video)},
                          {Output(folder / "first.mp4"), Output(folder / "movie.mkv")});
    auto error = thrown([&] { RequestBuilder::request(conversion); });
    EXPECT_EQ(error.kind(), FFmpegError::Kind::destinationExists);
    EXPECT_EQ(error.errorDescription(),
              "movie.mkv already exists, and this conversion was told not to overwrite it.");
    EXPECT_FALSE(fs::exists(folder / "first.mp4"));
}

TEST_F(TrelixRequestBuilder, ExistingOutputIsTruncatedOnlyWhenTheWholeListIsBuilt) {
    const fs::path existing = folder / "existing.mp4";
    testing::writeFile(existing, "previous content");
    // A folder that is a file: no one can create anything in it.
    const fs::path impossible = video / "out.mp4";
    // The order matters: a new file, an existing one, then one that cannot be created. When the
    // third fails, the second must still hold its old bytes and the first must be gone, so
    // truncation has to wait until all outputs are open.
    Conversion failing({Input(video)},
                       {Output(folder / "new.mp4"), Output(existing), Output(impossible)},
                       std::nullopt, true);
    auto error = thrown([&] { RequestBuilder::request(failing); });
    EXPECT_EQ(error.kind(), FFmpegError::Kind::inaccessibleFile);
    // The error carries the full path of the file that failed, while its message uses just the
    // file name.
    EXPECT_EQ(error.url(), impossible);
    EXPECT_THAT(error.errorDescription(),
                ::testing::StartsWith("out.mp4 could not be created. Under the App Sandbox a "));
    EXPECT_EQ(testing::readFile(existing), "previous content");
    EXPECT_FALSE(fs::exists(folder / "new.mp4"));

    Conversion working({Input(video)}, {Output(existing)}, std::nullopt, true);
    auto built = RequestBuilder::request(working);
    EXPECT_TRUE(built.placeholders.empty()); // it existed before
    // Once the whole list is built the old content is gone, although nothing has been run yet.
    EXPECT_EQ(fs::file_size(existing), 0u);
}

TEST_F(TrelixRequestBuilder, OutputThatIsAnInputIsRefusedBeforeTruncation) {
    // A hard link gives the input's inode a second name, so comparing paths would miss that both
    // are the same file.
    fs::create_hard_link(video, folder / "same-file.mp4");
    // Both spellings are refused even though overwriting is allowed, because truncating the output
    // would destroy the input. The fresh output ahead of it must not be left behind either.
    for (const fs::path& destination : {video, folder / "same-file.mp4"}) {
        Conversion conversion({Input(video)}, {Output(folder / "fresh.mkv"), Output(destination)},
                              std::nullopt, true);
        auto error = thrown([&] { RequestBuilder::request(conversion); });
        EXPECT_EQ(error.kind(), FFmpegError::Kind::destinationExists) << destination;
        EXPECT_EQ(testing::readFile(video), "video bytes");
        EXPECT_FALSE(fs::exists(folder / "fresh.mkv"));
    }
    // Raw requests refuse a second name for an input as well. Listing the very same path as read
    // and written is a different case, which they accept by opening the file once for reading.
    auto raw = thrown([&] {
        RequestBuilder::raw("-ffmpeg", {"-i", video.string(), (folder / "same-file.mp4").string()},
                            {video}, {folder / "same-file.mp4"});
    });
    EXPECT_EQ(raw.kind(), FFmpegError::Kind::destinationExists);
    EXPECT_EQ(testing::readFile(video), "video bytes");
}

TEST_F(TrelixRequestBuilder, MissingInputIsInaccessible) {
    // Taken before the build, because the first input opens successfully and its descriptor must
    // be closed again when the second one fails.
    const std::size_t before = openDescriptors();
    Conversion conversion({Input(video), Input(folder / "clip.mov")}, {Output(folder / "out.mp4")},
                          std::nullopt, true);
    auto error = thrown([&] { RequestBuilder::request(conversion); });
    EXPECT_EQ(error.kind(), FFmpegError::Kind::inaccessibleFile);
    // A file that does not exist is reported with the no-permission code, so callers cannot tell
    // the two cases apart by this code.
    EXPECT_EQ(error.underlying()->code, FileError::fileReadNoPermission);
    EXPECT_EQ(error.errorDescription(), "clip.mov could not be reached.");
    EXPECT_EQ(error.url(), folder / "clip.mov");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
}

TEST_F(TrelixRequestBuilder, LoudnessGraphOfTheMeasuringAndTheFinalPass) {
    AudioSettings audioSettings = AudioSettings::aac(Bitrate::kbps(128));
    audioSettings.loudness = LoudnessNormalization::streaming();
    const fs::path destination = folder / "loud.m4a";
    // The video settings are left unset, not disabled, which decides how video is mapped in the
    // first pass below.
    Conversion conversion({Input(video)},
                          {Output(destination, std::nullopt, std::nullopt, audioSettings)},
                          std::nullopt, true);

    // The two flags do separate jobs. Discarding swaps the muxer for "null" and leaves the
    // destination alone, while measuring raises the log level and makes loudnorm print its figures
    // as JSON.
    RequestBuilder::Pass measuring;
    measuring.discardsOutput = true;
    measuring.measuresLoudness = true;
    auto first = RequestBuilder::request(conversion, measuring);
    // An explicit "-map" turns off ffmpeg's automatic stream choice, so video has to be mapped as
    // well once "[aout]" is. The question mark in "0:v?" lets an input without video pass.
    EXPECT_THAT(normalised(first),
                ElementsAre("-y", "-loglevel", "repeat+level+info", "-fd", "T0", "-i",
                            "fd:", "-filter_complex",
                            "[0:a]loudnorm=I=-16.0:TP=-1.5:LRA=11.0:print_format=json[aout]",
                            "-map", "0:v?", "-map", "[aout]", "-c:a", "aac", "-b:a", "128000", "-f",
                            "null", "-fd", "T1", "fd:"));
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(first.placeholders.empty());
    // The second handle is the target that stands in for the destination, so the argument list
    // keeps the same shape as a real run.
    EXPECT_EQ(first.handles.size(), 2u);

    RequestBuilder::Pass final;
    // The five figures are, in order, integrated loudness, true peak, range, threshold and offset.
    // The graph repeats them as measured_I, measured_TP, measured_LRA, measured_thresh and offset,
    // and adds linear=true.
    final.loudness = LoudnessMeasurement{-27.2, -9.4, 6.1, -37.5, 0.3};
    // Disabling video removes the "0:v?" map and writes "-vn" instead, so the audio label is the
    // one thing mapped in the final pass.
    conversion.outputs[0].video = VideoSettings::disabled();
    auto second = RequestBuilder::request(conversion, final);
    EXPECT_THAT(normalised(second),
                ElementsAre("-y", "-fd", "T0", "-i", "fd:", "-filter_complex",
                            "[0:a]loudnorm=I=-16.0:TP=-1.5:LRA=11.0:measured_I=-27.2:measured_TP=-"
                            "9.4:measured_LRA=6.1:measured_thresh=-37.5:offset=0.3:linear=true["
                            "aout]",
                            "-map", "[aout]", "-vn", "-c:a", "aac", "-b:a", "128000", "-f", "ipod",
                            "-fd", "T1", "fd:"));
    EXPECT_EQ(second.placeholders, std::vector<fs::path>{destination});

    // A measuring pass still refuses an existing output it may not overwrite.
    conversion.overwriteExisting = false;
    // The final pass above has just created the destination as a placeholder, so clearing the flag
    // is enough to bring on the refusal.
    EXPECT_EQ(thrown([&] { RequestBuilder::request(conversion, measuring); }).kind(),
              FFmpegError::Kind::destinationExists);
}

TEST_F(TrelixRequestBuilder, LoudnessThatTheGraphCannotExpress) {
    // Counted once for the four failing builds below, so a handle left open by one of them would
    // show at the end.
    const std::size_t before = openDescriptors();
    AudioSettings loud;
    loud.loudness = LoudnessNormalization::streaming();
    // The messages offer the filter with the values of the current settings, ready to be pasted
    // into a graph.
    const std::string quoted = "\"loudnorm=I=-16.0:TP=-1.5:LRA=11.0\"";

    Output overridden(folder / "a.mp4");
    // Loudness on an override counts as an unsupported setting. The three cases after it set
    // loudness on the output itself, and there the error is a conflict with the rest of the
    // conversion.
    overridden.streamOverrides = {StreamOverride(StreamSelector::audio(0), loud)};
    auto onOverride = thrown([&] {
        RequestBuilder::request(Conversion({Input(video)}, {overridden}, std::nullopt, true));
    });
    EXPECT_EQ(onOverride.kind(), FFmpegError::Kind::unsupportedSetting);
    EXPECT_EQ(onOverride.errorDescription(),
              "Loudness normalisation cannot be set on a StreamOverride, because the filter graph "
              "it needs would have to name every other stream of the output. Set it on "
              "Output.audio, which covers every audio stream, or put " +
                  quoted + " into a filterGraph of your own.");

    Output withAudio(folder / "b.mp4", std::nullopt, std::nullopt, loud);
    // The graph touches only video, yet it still conflicts, because the builder does not join its
    // own graph to one that the caller wrote.
    auto withGraph = thrown([&] {
        RequestBuilder::request(
            Conversion({Input(video)}, {withAudio}, FilterGraph("[0:v]null[v]"), true));
    });
    EXPECT_EQ(withGraph.kind(), FFmpegError::Kind::conflictingFilterGraph);
    EXPECT_EQ(withGraph.errorDescription(),
              "Loudness normalisation is built from a filter, so it cannot be combined with a "
              "filter graph or stream maps you wrote yourself. Put " +
                  quoted + " into your own graph instead.");
    // Stream maps conflict in the same way and give the same message, so a caller sees no
    // difference between the two.
    Output withMaps = withAudio;
    withMaps.streamMaps = {StreamMap::audio(0)};
    EXPECT_EQ(thrown([&] {
                  RequestBuilder::request(
                      Conversion({Input(video)}, {withMaps}, std::nullopt, true));
              }).errorDescription(),
              withGraph.errorDescription());

    // Loudness needs the conversion to have a single output. One of the two asking for it is
    // enough to fail, and the message ends with the number of outputs found.
    auto twoOutputs = thrown([&] {
        RequestBuilder::request(
            Conversion({Input(video)}, {Output(folder / "c.mp4"), withAudio}, std::nullopt, true));
    });
    EXPECT_EQ(twoOutputs.kind(), FFmpegError::Kind::conflictingFilterGraph);
    EXPECT_THAT(twoOutputs.errorDescription(), EndsWith("this conversion has 2."));

    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(fs::exists(folder / "a.mp4"));
    EXPECT_FALSE(fs::exists(folder / "b.mp4"));
    EXPECT_FALSE(fs::exists(folder / "c.mp4"));
}

TEST_F(TrelixRequestBuilder, TwoPassVideoRunsCarryThePassAndItsLog) {
    VideoSettings twoPass = VideoSettings::h264(20, EncoderPreset::fast);
    // The flag and the pass number are both needed: without a number in the Pass, the settings
    // write no "-pass" option.
    twoPass.isTwoPass = true;
    Output output(folder / "two.mp4", std::nullopt, twoPass, AudioSettings::disabled());
    Conversion conversion({Input(video)}, {output}, std::nullopt, true);
    RequestBuilder::Pass first;
    first.number = 1;
    // The log token is not among the request's own file tokens, so it appears unchanged after
    // "-passlogfile" while the files are shown as T0 and T1.
    first.logToken = FFmpegRequest::scratchToken(UUID::random(), true);
    first.discardsOutput = true;
    // The first pass keeps the encoder options but writes to the null muxer, so two.mp4 must not
    // appear although the output names it.
    auto built = RequestBuilder::request(conversion, first);
    EXPECT_THAT(normalised(built),
                ElementsAre("-y", "-fd", "T0", "-i", "fd:", "-c:v", "libx264", "-crf:v", "20",
                            "-preset:v", "fast", "-pass:v", "1", "-an", "-passlogfile",
                            *first.logToken, "-f", "null", "-fd", "T1", "fd:"));
    EXPECT_FALSE(fs::exists(folder / "two.mp4"));
}

TEST_F(TrelixRequestBuilder, RemoteInputsAreWhitelistedHTTPWithAReadTimeOut) {
    // A remote address goes to "-i" as it is, query included, and opens no file. That leaves the
    // discard target as the single token, T0.
    auto onlyRemote = Conversion({Input::remote("https://cdn.example.invalid/v.mp4?sig=1")},
                                 {Output(folder / "r.mp4")}, std::nullopt, true);
    RequestBuilder::Pass discard;
    discard.discardsOutput = true;
    auto built = RequestBuilder::request(onlyRemote, discard);
    // The read time-out is given in microseconds, so the default of 30000000 is 30 seconds. Like
    // the whitelist it stands before "-i", because both apply to the input.
    EXPECT_THAT(normalised(built),
                ElementsAre("-y", "-protocol_whitelist", "http,https,tls,tcp,crypto", "-rw_timeout",
                            "30000000", "-i", "https://cdn.example.invalid/v.mp4?sig=1", "-f",
                            "null", "-fd", "T0", "fd:"));
    EXPECT_EQ(built.tokens.size(), 1u);

    // The extension .M3U8 marks a playlist whatever its case, which adds "hls,data" to the
    // whitelist.
    Input playlist =
        Input::remote("http://127.0.0.1:8080/hls/master.M3U8", std::nullopt, std::nullopt,
                      {"-protocol_whitelist", "file,http", "-rw_timeout", "0"},
                      {{"User-Agent", "Orvane/1"}, {"Referer", "https://x.invalid/"}});
    // 2500 milliseconds become 2500000 in the argument list.
    playlist.readTimeout = std::chrono::milliseconds(2500);
    // All headers travel in one argument, sorted by name and each closed with a carriage return
    // and line feed. That is why Referer comes first although User-Agent was given first.
    auto withHeaders = RequestBuilder::request(
        Conversion({playlist}, {Output(folder / "h.mp4")}, std::nullopt, true));
    // The caller's own whitelist and time-out come first and are overridden.
    EXPECT_THAT(normalised(withHeaders),
                ElementsAre("-y", "-protocol_whitelist", "file,http", "-rw_timeout", "0",
                            "-protocol_whitelist", "http,https,tls,tcp,crypto,hls,data",
                            "-rw_timeout", "2500000", "-headers",
                            "Referer: https://x.invalid/\r\nUser-Agent: Orvane/1\r\n", "-i",
                            "http://127.0.0.1:8080/hls/master.M3U8", "-f", "mp4", "-fd", "T0",
                            "fd:"));
    // The address has no playlist extension, so here the format name "hls" is what widens the
    // whitelist.
    Input forced = Input::remote("https://x.invalid/manifest", std::nullopt, "hls");
    EXPECT_EQ(remote_input::protocolWhitelist(forced), "http,https,tls,tcp,crypto,hls,data");
}

TEST_F(TrelixRequestBuilder, UnsafeRemoteInputsAreRefused) {
    const char* urls[] = {"file:///etc/passwd",
                          "concat:http://a.invalid/1.ts|http://a.invalid/2.ts",
                          "/home/user/video.mp4",
                          "ftp://a.invalid/v.mp4",
                          "hls+http://a.invalid/v.m3u8",
                          "http://",
                          "subfile,,start,0,end,10,,:http://a.invalid/v.mp4"};
    for (const char* url : urls) {
        auto error = thrown([&] {
            RequestBuilder::request(
                Conversion({Input::remote(url)}, {Output(folder / "r.mp4")}, std::nullopt, true));
        });
        EXPECT_EQ(error.kind(), FFmpegError::Kind::unsupportedSetting) << url;
        EXPECT_THAT(error.errorDescription(), HasSubstr("http or https")) << url;
    }
    EXPECT_FALSE(fs::exists(folder / "r.mp4"));

    // A name must not be empty or contain a space or colon, and a value must not contain a
    // carriage return, line feed or zero byte. Since the headers are joined by line ends in one
    // argument, a break inside a value would start another header. The zero-byte text needs its
    // explicit length of 4, or it would stop after the "n".
    struct Header {
        std::string name, value;
    } headers[] = {
        {"Bad Name", "1"},        {"X:Y", "1"},           {"", "1"},
        {"X-Ok", "a\r\nEvil: 1"}, {"X-Ok", "line\nfeed"}, {"X-Ok", std::string("n\0ul", 4)}};
    for (const auto& header : headers) {
        auto error = thrown([&] {
            RequestBuilder::request(
                Conversion({Input::remote("https://a.invalid/v.mp4", std::nullopt, std::nullopt, {},
                                          {{header.name, header.value}})},
                           {Output(folder / "r.mp4")}, std::nullopt, true));
        });
        EXPECT_EQ(error.kind(), FFmpegError::Kind::unsupportedSetting) << header.name;
    }

    // Headers mean nothing for a local file, and the builder refuses them instead of dropping them
    // silently.
    Input file(video);
    file.headers = {{"Cookie", "a=b"}};
    EXPECT_EQ(thrown([&] {
                  RequestBuilder::request(
                      Conversion({file}, {Output(folder / "r.mp4")}, std::nullopt, true));
              }).kind(),
              FFmpegError::Kind::unsupportedSetting);
}

TEST_F(TrelixRequestBuilder, ProbeRequests) {
    // The defaults ask for format and streams but not chapters. Probing only reads, so the list
    // has no "-y" and there are no placeholders.
    auto built = RequestBuilder::probeRequest(video, ProbeOptions::defaults());
    EXPECT_EQ(built.request.request(), "-ffprobe");
    EXPECT_THAT(normalised(built),
                ElementsAre("-show_format", "-show_streams", "-fd", "T0", "-i", "fd:"));
    EXPECT_TRUE(built.placeholders.empty());

    // The three flags stand for format, streams and chapters in that order, as this case and the
    // next show. With all of them off, just the input remains.
    ProbeOptions nothing{false, false, false, {}};
    EXPECT_THAT(normalised(RequestBuilder::probeRequest(video, nothing)),
                ElementsAre("-fd", "T0", "-i", "fd:"));
    // Additional options follow the section flags.
    ProbeOptions chapters{false, true, true, {"-count_frames"}};
    EXPECT_THAT(chapters.arguments(),
                ElementsAre("-show_streams", "-show_chapters", "-count_frames"));
    // Turning off all sections does not skip opening the file, so a missing one still fails at
    // this point.
    EXPECT_EQ(thrown([&] { RequestBuilder::probeRequest(folder / "none.mp4", nothing); }).kind(),
              FFmpegError::Kind::inaccessibleFile);
}

TEST_F(TrelixRequestBuilder, RawRequestsSwapWholeArgumentPaths) {
    const std::string p = video.string(), q = (folder / "q.mkv").string();
    // The pair "-i" and path becomes four arguments, because the descriptor option has to stand
    // before "-i". A path elsewhere becomes three. Nothing else is added, so unlike a built
    // conversion there is no "-y".
    auto built = RequestBuilder::raw("-ffmpeg", {"-i", p, "-c", "copy", q}, {video}, {q});
    EXPECT_THAT(normalised(built),
                ElementsAre("-fd", "T0", "-i", "fd:", "-c", "copy", "-fd", "T1", "fd:"));
    EXPECT_EQ(built.placeholders, std::vector<fs::path>{q});

    // Not after "-i"; only whole arguments; a path in no argument still goes.
    auto other = RequestBuilder::raw("-ffprobe", {p, "file=" + p}, {video, audio}, {});
    EXPECT_EQ(other.request.request(), "-ffprobe");
    EXPECT_THAT(normalised(other), ElementsAre("-fd", "T0", "fd:", "file=" + p));
    // The audio path occurs in no argument and still gets a handle, so the handle count can exceed
    // the number of tokens seen in the list.
    EXPECT_EQ(other.handles.size(), 2u);

    // Read and written: opened once, read-only.
    auto both = RequestBuilder::raw("-ffmpeg", {"-i", p, p}, {video}, {video});
    // Both places carry T0, since the one handle serves both arguments.
    EXPECT_THAT(normalised(both), ElementsAre("-fd", "T0", "-i", "fd:", "-fd", "T0", "fd:"));
    ASSERT_EQ(both.handles.size(), 1u);
    EXPECT_EQ(::fcntl(both.handles[0].fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    // Being listed as written does not truncate the file when it is also listed as read.
    EXPECT_EQ(testing::readFile(video), "video bytes");

    // The argument list is empty, so the failure comes from opening the files alone. The first
    // output could be created, but the folder "no" of the second does not exist, and the first
    // must not stay behind.
    auto missing = thrown([&] {
        RequestBuilder::raw("-ffmpeg", {}, {}, {folder / "made.mkv", folder / "no" / "dir.mkv"});
    });
    EXPECT_EQ(missing.kind(), FFmpegError::Kind::inaccessibleFile);
    // Failing outputs carry the write code, where a missing input carries the read code.
    EXPECT_EQ(missing.underlying()->code, FileError::fileWriteNoPermission);
    EXPECT_FALSE(fs::exists(folder / "made.mkv"));
}

TEST_F(TrelixRequestBuilder, RawVideoDecodeRequest) {
    // Stream index 2, a frame of 320 by 180 and 25 frames per second, which appear below as "0:2",
    // "320x180" and "25.0".
    RawVideoDecodeOptions options{2, {320, 180}, 25};
    auto decode = RequestBuilder::rawVideoDecode(video, options);
    EXPECT_EQ(decode.built.request.request(), "-ffmpeg");
    // The output is a pipe rather than a file, so its token sits inside the argument as "pipe:T1"
    // and has no "-fd" in front.
    EXPECT_THAT(normalised(decode.built),
                ElementsAre("-fd", "T0", "-i", "fd:", "-map", "0:2", "-an", "-sn", "-dn", "-r",
                            "25.0", "-s", "320x180", "-pix_fmt", "rgb24", "-f", "rawvideo",
                            "pipe:T1"));
    ASSERT_EQ(decode.built.handles.size(), 2u);
    // The pipe: what goes into handle 1 comes out of the reader.
    ASSERT_EQ(::write(decode.built.handles[1].fd(), "rgb", 3), 3);
    char buffer[3];
    // Reading has to follow the write, as an empty pipe would block this single thread. Three
    // bytes fit the pipe's buffer, so the write does not wait for a reader.
    ASSERT_EQ(::read(decode.reader.fd(), buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "rgb");

    // Three bytes per pixel: 1920 × 1080 × 3 = 6220800, and 2 × 2 × 3 = 12 in the next check.
    EXPECT_EQ((RawVideoDecodeOptions{0, {1920, 1080}, 30}.bytesPerFrame()), 6'220'800);
    EXPECT_EQ((RawVideoDecodeOptions{0, {2, 2}, 1}.bytesPerFrame()), 12);
    // The stream index and the frame rate do not enter the product, yet a negative index or a zero
    // rate makes the options invalid and gives no size, just as a zero width does.
    EXPECT_FALSE((RawVideoDecodeOptions{-1, {2, 2}, 1}.bytesPerFrame()));
    EXPECT_FALSE((RawVideoDecodeOptions{0, {0, 2}, 1}.bytesPerFrame()));
    EXPECT_FALSE((RawVideoDecodeOptions{0, {2, 2}, 0}.bytesPerFrame()));
    // Half of the largest 64-bit value times 4 overflows before the bytes per pixel are applied.
    // The result is no size instead of a wrapped number.
    EXPECT_FALSE((RawVideoDecodeOptions{0, {INT64_MAX / 2, 4}, 1}.bytesPerFrame()));
}

// The per-stream options of the settings records.
TEST(TrelixStreamArguments, VideoSettings) {
    using stream_arguments::appendVideo;
    struct Case {
        const char* what;
        VideoSettings settings;
        // Passed separately from the settings, because the run decides the pass number while the
        // settings only say whether two passes are wanted. The option is written when both agree.
        std::optional<std::int64_t> pass;
        Arguments expected;
    };
    // Disabling beats everything else in the record: codec, bitrate and even the additional
    // options are left out, and only "-vn" remains.
    VideoSettings disabled = VideoSettings::disabled();
    disabled.codec = VideoCodec::h264;
    disabled.bitrate = Bitrate(1);
    disabled.additionalOptions = {"-x"};
    // A bitrate and a quality exclude each other and the bitrate is written. The cap needs a
    // buffer size beside it, so without one "-maxrate" is left out too.
    VideoSettings both;
    both.bitrate = Bitrate::kbps(800);
    both.quality = 23;
    both.maxBitrate = Bitrate::kbps(1000);
    VideoSettings twoPass;
    twoPass.isTwoPass = true;
    // Fixes the order of the whole list. The options built from named fields come first, then the
    // encoder options sorted by name, then the additional options.
    VideoSettings everything;
    everything.codec = VideoCodec::hevc;
    everything.quality = 28;
    everything.maxBitrate = Bitrate(2000);
    everything.bufferSize = Bitrate(4000);
    everything.keyframeInterval = 48;
    everything.profile = "main";
    everything.level = "4.1";
    everything.tune = "grain";
    everything.size = FrameSize::hd720();
    everything.frameRate = 29.97;
    everything.preset = EncoderPreset::slow;
    everything.pixelFormat = "yuv420p10le";
    everything.isTwoPass = true;
    // Names get the stream specifier appended, so "b" turns into "-b:v". It is written although a
    // quality is set, since the choice between bitrate and quality looks at the fields alone.
    everything.encoderOptions = {{"x265-params", "aq-mode=3"}, {"b", "2"}};
    // Copied as written, so the specifier has to be part of the text here.
    everything.additionalOptions = {"-tag:v", "hvc1"};

    Case cases[] = {
        {"disabled", disabled, 1, {"-vn"}},
        {"bitrate wins over quality; cap without buffer", both, std::nullopt, {"-b:v", "800000"}},
        {"two-pass without a pass number", twoPass, std::nullopt, {}},
        {"a pass number without two-pass", VideoSettings::copy(), 2, {"-c:v", "copy"}},
        {"everything", everything, 2, {"-c:v",           "libx265",   "-crf:v",     "28",
                                       "-maxrate:v",     "2000",      "-bufsize:v", "4000",
                                       "-g:v",           "48",        "-profile:v", "main",
                                       "-level:v",       "4.1",       "-tune:v",    "grain",
                                       "-s:v",           "1280x720",  "-r:v",       "29.97",
                                       "-preset:v",      "slow",      "-pix_fmt:v", "yuv420p10le",
                                       "-pass:v",        "2",         "-b:v",       "2",
                                       "-x265-params:v", "aq-mode=3", "-tag:v",     "hvc1"}},
    };
    for (const auto& c : cases) {
        Arguments arguments;
        appendVideo(arguments, c.settings, "v", c.pass);
        EXPECT_EQ(arguments, c.expected) << c.what;
    }
    Arguments none;
    // Settings that are absent write nothing, even with a pass number, which leaves the choice to
    // ffmpeg. That differs from disabled settings, which write "-vn".
    appendVideo(none, std::nullopt, "v", 1);
    EXPECT_TRUE(none.empty());
}

TEST(TrelixStreamArguments, ColourTagsAndEncoderParameters) {
    using stream_arguments::appendVideo;
    VideoSettings tagged = VideoSettings::h264(20, EncoderPreset::fast);
    // The colours are written twice for this codec: as ffmpeg's own tags and, merged into
    // "-x264-params", as parameters for the encoder.
    tagged.colorProperties = ColorProperties::rec709();
    Arguments arguments;
    appendVideo(arguments, tagged, "v", std::nullopt);
    EXPECT_THAT(arguments,
                ElementsAre("-c:v", "libx264", "-crf:v", "20", "-preset:v", "fast", "-colorspace:v",
                            "bt709", "-color_primaries:v", "bt709", "-color_trc:v", "bt709",
                            "-color_range:v", "tv", "-x264-params:v",
                            "colormatrix=bt709:colorprim=bt709:fullrange=off:transfer=bt709"));

    using stream_arguments::mergingColorVUIParams;
    // HEVC uses another option name and another spelling of the range: "range=limited" where H.264
    // has "fullrange=off".
    EXPECT_EQ(
        mergingColorVUIParams({}, VideoCodec::hevc, ColorProperties::rec709()),
        (stream_arguments::Options{
            {"x265-params", "colormatrix=bt709:colorprim=bt709:range=limited:transfer=bt709"}}));
    // The caller's parameters are taken apart, merged with the colours and joined again in key
    // order, so "keyint=60:bframes=2" does not keep its own order.
    EXPECT_EQ(mergingColorVUIParams({{"x264-params", "keyint=60:bframes=2"}}, VideoCodec::h264,
                                    ColorProperties::rec709())
                  .at("x264-params"),
              "bframes=2:colormatrix=bt709:colorprim=bt709:fullrange=off:keyint=60:transfer=bt709");
    // A value the caller set stays: the matrix remains smpte170m, and just the missing keys are
    // filled from the colour properties.
    EXPECT_EQ(mergingColorVUIParams({{"x264-params", "colormatrix=smpte170m"}}, VideoCodec::h264,
                                    ColorProperties::rec709())
                  .at("x264-params"),
              "colormatrix=smpte170m:colorprim=bt709:fullrange=off:transfer=bt709");
    // The comparison is exact, so "full" and "PC" are treated as limited range, the same as "tv".
    // The lower-case "pc" checked below is the one that gives full range.
    for (const char* range : {"tv", "full", "PC"}) {
        ColorProperties color{std::nullopt, std::nullopt, std::nullopt, range};
        EXPECT_EQ(mergingColorVUIParams({}, VideoCodec::h264, color).at("x264-params"),
                  "fullrange=off");
        EXPECT_EQ(mergingColorVUIParams({}, VideoCodec::hevc, color).at("x265-params"),
                  "range=limited");
    }
    ColorProperties pc{std::nullopt, std::nullopt, std::nullopt, "pc"};
    EXPECT_EQ(mergingColorVUIParams({}, VideoCodec::h264, pc).at("x264-params"), "fullrange=on");
    EXPECT_EQ(mergingColorVUIParams({}, VideoCodec::hevc, pc).at("x265-params"), "range=full");

    // Stream copy still tags, but has no encoder parameters to merge into.
    VideoSettings copy = VideoSettings::copy();
    copy.colorProperties = ColorProperties::rec709();
    Arguments copied;
    appendVideo(copied, copy, "v", std::nullopt);
    EXPECT_THAT(copied, ElementsAre("-c:v", "copy", "-colorspace:v", "bt709", "-color_primaries:v",
                                    "bt709", "-color_trc:v", "bt709", "-color_range:v", "tv"));
    // Empty colour properties add no option at all, not one with an empty value.
    EXPECT_TRUE(mergingColorVUIParams({}, VideoCodec::h264, ColorProperties{}).empty());
}

TEST(TrelixStreamArguments, ParameterStrings) {
    // Split at colons, then at the first equals sign, so b keeps "2=3". Pieces without an equals
    // sign, a key or a value are dropped, which removes c, "=x" and d. The later a=9 replaces a=1.
    auto parsed = stream_arguments::parseParamString("a=1::b=2=3:c:=x:d=:e=5:a=9");
    EXPECT_EQ(parsed, (stream_arguments::Options{{"a", "9"}, {"b", "2=3"}, {"e", "5"}}));
    EXPECT_TRUE(stream_arguments::parseParamString(std::nullopt).empty());
}

TEST(TrelixStreamArguments, AudioSubtitlesAndOverrides) {
    Arguments audio;
    AudioSettings aac = AudioSettings::aac(Bitrate::kbps(128));
    // The channel count follows the bitrate whatever order the fields are set in, because the
    // function writes them in a fixed sequence.
    aac.channels = 2;
    stream_arguments::appendAudio(audio, aac, "a");
    EXPECT_THAT(audio, ElementsAre("-c:a", "aac", "-b:a", "128000", "-ac:a", "2"));

    AudioSettings full = aac;
    full.sampleRate = 48000;
    // The layout and the channel count are written independently of each other, so "-ac:a 2" and
    // "5.1" both appear.
    full.channelLayout = AudioChannelLayout::surround51();
    full.loudness = LoudnessNormalization::streaming(); // only through the graph
    // As with video, encoder options receive the stream specifier while the additional options
    // that follow do not.
    full.encoderOptions = {{"aac_coder", "fast"}};
    full.additionalOptions = {"-async", "1"};
    Arguments fullArguments;
    stream_arguments::appendAudio(fullArguments, full, "a");
    EXPECT_THAT(fullArguments,
                ElementsAre("-c:a", "aac", "-b:a", "128000", "-ar:a", "48000", "-ac:a", "2",
                            "-channel_layout:a", "5.1", "-aac_coder:a", "fast", "-async", "1"));

    Arguments subtitles;
    SubtitleSettings english = SubtitleSettings::movText();
    // The language becomes stream metadata. In "-metadata:s:s" the first s means a stream and the
    // second is the specifier passed in.
    english.language = "eng";
    stream_arguments::appendSubtitles(subtitles, english, "s");
    EXPECT_THAT(subtitles, ElementsAre("-c:s", "mov_text", "-metadata:s:s", "language=eng"));

    Arguments overrides;
    // Overrides keep the order in which they are given. The selector supplies the specifier, "a:1"
    // for the second audio stream or plain "2" for an overall index, but a disabled override is
    // the bare "-sn" or "-vn" without an index.
    stream_arguments::appendOverrides(
        overrides,
        {StreamOverride(StreamSelector::audio(1), AudioSettings::copy()),
         StreamOverride(StreamSelector::index(2), VideoSettings::copy()),
         StreamOverride(StreamSelector::subtitle(0), SubtitleSettings::disabled()),
         StreamOverride(StreamSelector::video(0), VideoSettings::disabled()),
         StreamOverride(StreamSelector::allSubtitles(), SubtitleSettings::copy()),
         StreamOverride(StreamSelector::allVideo(), VideoSettings::h264(18, EncoderPreset::slow))},
        std::nullopt);
    EXPECT_THAT(overrides,
                ElementsAre("-c:a:1", "copy", "-c:2", "copy", "-sn", "-vn", "-c:s", "copy", "-c:v",
                            "libx264", "-crf:v", "18", "-preset:v", "slow"));
    VideoSettings twoPass = VideoSettings::h264(18, EncoderPreset::slow);
    twoPass.isTwoPass = true;
    Arguments passed;
    // The pass number reaches overrides too and carries their specifier, "-pass:v:1", since this
    // override's settings ask for two passes.
    stream_arguments::appendOverrides(passed, {StreamOverride(StreamSelector::video(1), twoPass)},
                                      1);
    EXPECT_THAT(passed, ElementsAre("-c:v:1", "libx264", "-crf:v:1", "18", "-preset:v:1", "slow",
                                    "-pass:v:1", "1"));
    // A selector for a whole kind has no index, so its options apply to all streams of that kind.
    EXPECT_EQ(StreamSelector::allAudio().specifier(), "a");
}

} // namespace
} // namespace trelix
