// The built task executable, driven as a child process: request checks and
// exit statuses, the frames it writes, raw capture, real conversions and
// probes through handed-over descriptors, and signals.
#include "Support/UniqueFd.h"
#include "TaskTestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cinderjob {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using ::testing::Contains;
using testing::decodeFrames;
using testing::decodeJSONFrames;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::OpenFile;
using testing::runTask;
using testing::ScratchFolder;

// Gives the member's value from each frame that is an object holding it, in the order the frames
// were written, so back() is the latest report. Other frames are passed over, and an empty result
// is how the tests find that nothing of that kind arrived.
std::vector<nlohmann::json> members(const std::vector<nlohmann::json>& frames,
                                    const std::string& member) {
    std::vector<nlohmann::json> values;
    for (const auto& frame : frames) {
        // The check has to come first: indexing a const JSON object with a key it lacks is
        // undefined behaviour in nlohmann::json.
        if (frame.is_object() && frame.contains(member)) {
            values.push_back(frame[member]);
        }
    }
    return values;
}

// Meant as the condition for waitForStandardError, which hands over whatever has been collected so
// far. That text may stop inside a frame, hence completeFrames: decodeFrames would give nothing at
// all for a stream with a torn end.
bool hasProgressFrame(const std::string& standardError) {
    for (const auto& payload : testing::completeFrames(standardError)) {
        // With exceptions turned off, a payload that is not JSON becomes a discarded value, which
        // is no object and so is skipped instead of ending the test.
        const auto value = nlohmann::json::parse(payload, nullptr, false);
        if (value.is_object() && value.contains("progress")) {
            return true;
        }
    }
    return false;
}

// Encodes a fresh clip for each test in a scratch folder of its own, so tests cannot disturb each
// other's files. The clip has one H.264 and one AAC stream and lasts two seconds; at 25 frames a
// second that makes the 50 frames the remux test counts.
class CinderjobTask : public ::testing::Test {
protected:
    void SetUp() override {
        input_ = folder_.file("input.mp4");
        testing::makeMedia({"-f", "lavfi", "-i", "testsrc=d=2:size=320x240:rate=25", "-f", "lavfi",
                            "-i", "sine=d=2:frequency=440", "-c:v", "libx264", "-c:a", "aac",
                            "-shortest", input_});
    }

    ScratchFolder folder_;
    std::string input_;
};

// ---------------------------------------------------------------------------
// Request checks

TEST_F(CinderjobTask, RequestChecksAndTheirExitStatuses) {
    // The cases share this path, and the loop looks for the file after each of them, so a driver
    // that ran in spite of the refusal would give itself away by its output.
    const std::string output = folder_.file("refused.mp4");
    const std::vector<std::string> source{"-f", "lavfi", "-i", "testsrc=d=1:size=64x64"};
    // Puts a complete, harmless input in front of the tail, so that the words in the tail are what
    // decides the outcome.
    auto withSource = [&](std::vector<std::string> tail) {
        std::vector<std::string> arguments{"-ffmpeg", "-y"};
        arguments.insert(arguments.end(), source.begin(), source.end());
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        return arguments;
    };
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Status 2 stands for a request without arguments, with or without its leading word; 4 for a
    // first word that is not known in exactly this spelling, so "-FFMPEG" fails; 3 for a known
    // request holding a refused word or a bad "-fd" value. The position matters: "-version" is
    // served as a first word but refused after "-ffprobe".
    const std::vector<Case> cases{
        {{}, 2},
        {{"-ffmpeg"}, 2},
        {{"-ffprobe"}, 2},
        {{"-nonsense"}, 4},
        {{"ffmpeg", "-i", "x"}, 4},
        {{"-FFMPEG", "-i", "x"}, 4},
        {{"-Codecs"}, 4},
        {withSource({"-vf", "scale=32:32", output}), 3},
        {withSource({"-af", "volume=2", output}), 3},
        {withSource({"-filter", "null", output}), 3},
        {withSource({"-c:v", "libx264", "-L"}), 3},
        {withSource({"-h", output}), 3},
        {{"-ffprobe", "-version"}, 3},
        {{"-ffprobe", "-i", output, "-codecs"}, 3},
        {withSource({"-fd", "../../../etc/passwd", "fd:"}), 3},
        {withSource({output, "-fd"}), 3},
    };
    for (const auto& c : cases) {
        const auto result = runTask(c.arguments);
        EXPECT_EQ(result.status, c.status) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.standardOutput, "") << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.standardError, "") << ::testing::PrintToString(c.arguments);
        EXPECT_FALSE(std::filesystem::exists(output)) << ::testing::PrintToString(c.arguments);
    }
}

TEST_F(CinderjobTask, OnlyExactForbiddenWordsAreRefused) {
    const std::string output = folder_.file("filtered.mp4");
    // "-filter:v" and the "-filter_complex" below both begin with the refused word "-filter", so a
    // check by prefix instead of by whole word would fail here.
    const auto result = runTask({"-ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc=d=1:size=64x64",
                                 "-filter:v", "scale=32:32", "-c:v", "libx264", output});
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_TRUE(std::filesystem::exists(output));
    const auto complex =
        runTask({"-ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc=d=1:size=64x64", "-filter_complex",
                 "[0:v]hflip[v]", "-map", "[v]", "-f", "null", "/dev/null"});
    EXPECT_EQ(complex.status, 0) << complex.standardError;
}

// ---------------------------------------------------------------------------
// Listings through the task

TEST(CinderjobTaskListings, EveryListingWordGivesOneFrameNamedAfterTheListing) {
    // The names on the right are not one to one with the words: "-muxers", "-demuxers" and
    // "-devices" all answer under "formats", as "-formats" itself does.
    const std::vector<std::pair<std::string, std::string>> words{
        {"-codecs", "codecs"},
        {"-decoders", "decoders"},
        {"-encoders", "encoders"},
        {"-formats", "formats"},
        {"-muxers", "formats"},
        {"-demuxers", "formats"},
        {"-devices", "formats"},
        {"-protocols", "protocols"},
        {"-bsfs", "bitstreamFilters"},
        {"-pix_fmts", "pixelFormats"},
        {"-sample_fmts", "sampleFormats"},
        {"-layouts", "layouts"},
        {"-colors", "colors"},
        {"-filters", "filters"},
        {"-version", "version"},
        {"-license", "license"},
    };
    for (const auto& [word, member] : words) {
        const auto result = runTask({word});
        EXPECT_EQ(result.status, 0) << word;
        // decodeFrames keeps payloads that are not JSON, which decodeJSONFrames would drop, so the
        // count of one below covers whatever the task wrote.
        const auto frames = decodeFrames(result.standardOutput);
        ASSERT_TRUE(frames) << word;
        ASSERT_EQ(frames->size(), 1u) << word;
        const auto value = nlohmann::json::parse(frames->front());
        // One member in the object means that the listing's name is the sole key. Both assertions
        // stop the test before value, which is const, is indexed with a key it may lack.
        ASSERT_EQ(value.size(), 1u) << word;
        ASSERT_TRUE(value.contains(member)) << word;
        EXPECT_FALSE(value[member].empty()) << word;
        EXPECT_EQ(result.standardError, "") << word;
    }
}

TEST(CinderjobTaskListings, FurtherWordsAfterAListingAreIgnored) {
    // "-vf" gets a conversion request refused with status 3. Behind a listing word it has no
    // effect, because the first word alone settles what is run.
    const auto result = runTask({"-codecs", "-vf", "whatever", "more"});
    EXPECT_EQ(result.status, 0);
    const auto frames = decodeJSONFrames(result.standardOutput);
    ASSERT_EQ(frames.size(), 1u);
    // A lower bound instead of an exact number, since the count of codecs depends on how the
    // installed ffmpeg was built.
    EXPECT_GT(frames[0]["codecs"].size(), 400u);
}

TEST(CinderjobTaskListings, LicenseIsWhatTheDriverPrints) {
    const auto result = runTask({"-license"});
    const auto frames = decodeJSONFrames(result.standardOutput);
    ASSERT_EQ(frames.size(), 1u);
    // The task's word is "-license" while ffmpeg's own is "-L". The text must come back unchanged
    // once the JSON is decoded.
    EXPECT_EQ(frames[0]["license"], testing::ffmpegListing("-L"));
}

TEST(CinderjobTaskListings, RawCaptureWritesTheDriversText) {
    // With the variable set, the listing reaches standard output as the driver printed it, without
    // frame lengths or JSON, so it can be compared directly with ffmpeg's own output.
    const auto listing = runTask({"-colors"}, {.environment = {{"CINDERJOB_CAPTURE_RAW", ""}}});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.standardOutput, testing::ffmpegListing("-colors"));

    // The same mistake without raw capture arrives as a status frame with the domain "fatal"; here
    // the level tag is still part of the line. The text is searched for, not compared whole, so
    // other driver lines around it do no harm.
    const auto run = runTask({"-ffmpeg", "-f", "lavfi", "-i", "testsrc=d=1:size=64x64", "-c:v",
                              "nosuchencoder", "-f", "null", "-"},
                             {.environment = {{"CINDERJOB_CAPTURE_RAW", "1"}}});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.standardError.find("[fatal] Unknown encoder 'nosuchencoder'\n"),
              std::string::npos)
        << run.standardError;
}

// ---------------------------------------------------------------------------
// Real runs

TEST_F(CinderjobTask, RemuxThroughHandedOverDescriptors) {
    const std::string output = folder_.file("remux.mp4");
    const OpenFile in(input_, O_RDONLY);
    // Open for reading as well as writing, because faststart reads the written media data back in
    // order to move it behind the index.
    const OpenFile out(output, O_RDWR | O_CREAT | O_TRUNC);
    // ffmpeg applies options to the file named after them, so the first "-fd" belongs to the input
    // and the second to the output. "-f mp4" is needed because "fd:" has no extension from which a
    // format could be chosen.
    const auto result =
        runTask({"-ffmpeg", "-y", "-fd", "10", "-i", "fd:", "-map", "0", "-c", "copy", "-movflags",
                 "+faststart", "-f", "mp4", "-fd", "11", "fd:"},
                {.descriptors = {{10, in.fd()}, {11, out.fd()}}});
    ASSERT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    const auto boxes = testing::mp4TopLevelBoxes(output);
    EXPECT_THAT(boxes, Contains("ftyp"));
    EXPECT_THAT(boxes, Contains("moov"));
    EXPECT_THAT(boxes, Contains("mdat"));
    // faststart puts the index before the media data.
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both are positions in the same vector. A missing "moov" would be end() and fail here too; a
    // missing "mdat" would pass here but fails the Contains check above.
    EXPECT_LT(moov, mdat);

    const auto progress = members(decodeJSONFrames(result.standardError), "progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(progress.back()["finished"].get<bool>());
    // Two seconds at 25 frames a second. Copied packets are counted as frames too, although
    // nothing is encoded.
    EXPECT_EQ(progress.back()["frame"], 50);
    // Written as i + 1 < size() to leave out the last report, the one that may say finished.
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_FALSE(progress[i]["finished"].get<bool>());
    }
    // These members belong to any report with video. Bitrate, total size, output time and speed
    // are left out of the list because the report omits them when ffmpeg has no value for them.
    for (const char* member : {"frame", "fps", "input", "stream", "quality", "duplicateFrames",
                               "droppedFrames", "finished"}) {
        EXPECT_TRUE(progress.back().contains(member)) << member;
    }
}

TEST_F(CinderjobTask, ProbeReturnsFFprobeJSONAsTheOneResultFrame) {
    const OpenFile in(input_, O_RDONLY);
    const auto result =
        runTask({"-ffprobe", "-show_format", "-show_streams", "-fd", "10", "-i", "fd:"},
                {.descriptors = {{10, in.fd()}}});
    ASSERT_EQ(result.status, 0) << result.standardError;
    const auto frames = decodeFrames(result.standardOutput);
    ASSERT_TRUE(frames);
    // The probe's whole JSON has to fit one frame; a reader takes the first payload as the
    // complete answer.
    ASSERT_EQ(frames->size(), 1u);
    const auto probe = nlohmann::json::parse(frames->front());
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
    // -sexagesimal is among the fixed options.
    EXPECT_EQ(probe["format"]["duration"].get<std::string>().rfind("0:00:02", 0), 0u);
    EXPECT_THAT(members(decodeJSONFrames(result.standardError), "progress"), IsEmpty());
}

TEST_F(CinderjobTask, AudioOnlyTranscode) {
    const std::string output = folder_.file("audio.m4a");
    const OpenFile in(input_, O_RDONLY);
    const OpenFile out(output, O_RDWR | O_CREAT | O_TRUNC);
    // "-vn" leaves the video stream out of the output. "ipod" is ffmpeg's muxer for .m4a files and
    // has to be named, since the output is given as a descriptor.
    const auto result = runTask({"-ffmpeg", "-y", "-fd", "10", "-i", "fd:", "-vn", "-c:a", "aac",
                                 "-b:a", "96k", "-f", "ipod", "-fd", "11", "fd:"},
                                {.descriptors = {{10, in.fd()}, {11, out.fd()}}});
    ASSERT_EQ(result.status, 0) << result.standardError;
    // Runs without video output report no progress.
    EXPECT_THAT(members(decodeJSONFrames(result.standardError), "progress"), IsEmpty());
    // The result is read back with the system's ffprobe and not through the task, so the check
    // does not lean on the code being tested. The single line expected also shows that no video
    // stream slipped in.
    const auto probe = testing::run({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                     "stream=codec_type,codec_name", "-of", "csv=p=0", output});
    EXPECT_EQ(probe.standardOutput, "aac,audio\n");
}

TEST(CinderjobTaskOutput, OutputLargerThanAFrameIsNotHeldInMemory) {
    // 640x480 rgb24 is 921,600 bytes a frame: 300 frames are about 264 MiB
    // on the driver's standard output, four times what one frame may carry.
    const auto result =
        runTask({"-ffmpeg", "-f", "lavfi", "-i", "color=c=gray:s=640x480:r=25", "-frames:v", "300",
                 "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    // Output too large for a frame does not fail the run: the driver's status is still 0 and the
    // loss shows only in the missing frame.
    ASSERT_EQ(result.status, 0) << result.standardError;
    const auto frames = decodeFrames(result.standardOutput);
    // An absent value would mean a stream cut inside a frame or a length out of bounds. An empty
    // list, expected next, means that no frame was begun.
    ASSERT_TRUE(frames);
    EXPECT_THAT(*frames, IsEmpty()); // too large for a frame, so none
    // At most one frame's worth of output is held (64 MiB), well below the
    // 264 MiB the driver wrote; the figure also covers the driver itself.
    EXPECT_LT(result.peakResidentKilobytes, 160 * 1024);
}

TEST(CinderjobTaskOutput, AReaderThatHasGoneDoesNotKill) {
    // Both executables of the transcoding stack, writing to standard output
    // and error pipes nobody reads any more.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Case> cases{
        {"the task writing its version frame", {testing::cinderjobPath(), "-version"}, 0},
        {"the service explaining a bad option", {testing::serviceExecutablePath(), "--no-such"}, 2},
    };
    for (const auto& c : cases) {
        auto gone = trelix::makePipe();
        // The read end has to be closed before the child starts, so that its first write already
        // finds no reader. Such a write raises SIGPIPE, which kills a process that has not
        // arranged otherwise. The write end still held here changes nothing, as only a reader
        // keeps a pipe usable.
        gone.read.reset();
        const auto result = testing::run(
            c.arguments, {.descriptors = {{1, gone.write.get()}, {2, gone.write.get()}}});
        EXPECT_EQ(result.signal, 0) << c.what;
        // Besides surviving, each program must give the status it would give with a reader: 0 for
        // the version and 2 for the bad option.
        EXPECT_EQ(result.status, c.status) << c.what;
    }
}

TEST(CinderjobTaskOutput, DriversStandardOutputArrivesAsOneRawFrame) {
    const auto result =
        runTask({"-ffmpeg", "-f", "lavfi", "-i", "sine=d=0.5", "-f", "wav", "pipe:1"});
    ASSERT_EQ(result.status, 0) << result.standardError;
    // The payload is WAV data, not JSON, so decodeJSONFrames would leave it out.
    const auto frames = decodeFrames(result.standardOutput);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 1u);
    EXPECT_EQ(frames->front().substr(0, 4), "RIFF");
    // 0.5 seconds at 44,100 samples of 2 bytes are 44,100 bytes, and the WAV header takes the
    // payload above that.
    EXPECT_GT(frames->front().size(), 44100u); // half a second of 16-bit mono
}

TEST_F(CinderjobTask, MissingInputGivesAnErrorStatusFrameAndFailure) {
    const auto result = runTask({"-ffmpeg", "-i", folder_.file("missing.mp4"), "-f", "null", "-"});
    // Status 1 is the driver's own, distinct from the 2, 3 and 4 with which the task refuses a
    // request.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardOutput, "");
    const auto statuses = members(decodeJSONFrames(result.standardError), "status");
    ASSERT_FALSE(statuses.empty());
    // Compares the whole object, so an additional member or a changed indent would fail as well.
    EXPECT_EQ(statuses.back(), nlohmann::json({{"domain", "error"},
                                               {"message", folder_.file("missing.mp4") +
                                                               ": No such file or directory"},
                                               {"indent", 0}}));
}

TEST_F(CinderjobTask, DriverOptionErrorsArriveAsFatalLines) {
    const auto result = runTask({"-ffmpeg", "-f", "lavfi", "-i", "testsrc=d=1", "-c:v",
                                 "nosuchencoder", "-f", "null", "-"});
    EXPECT_EQ(result.status, 1);
    const auto statuses = members(decodeJSONFrames(result.standardError), "status");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0]["domain"], "fatal");
    EXPECT_EQ(statuses[0]["message"], "Unknown encoder 'nosuchencoder'");
}

// ---------------------------------------------------------------------------
// Descriptors and signals

// A run long enough to look at and signal: real-time input for a minute.
std::vector<std::string> longRun() {
    // "-re" makes ffmpeg read at the input's own pace, so the run lasts about a minute while
    // progress keeps arriving. The path comes first because ChildProcess takes a complete command
    // line, unlike runTask.
    return {testing::cinderjobPath(),
            "-ffmpeg",
            "-re",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=160x120:rate=25",
            "-t",
            "60",
            "-c:v",
            "libx264",
            "-f",
            "null",
            "/dev/null"};
}

// Polls for at most 200 times 10 ms, about two seconds, and takes the first child found. Callers
// must check for -1 before using the result: kill() with -1 signals every process it is permitted
// to reach.
pid_t driverOf(const ChildProcess& task) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto children = testing::childrenOf(task.pid());
        if (!children.empty()) {
            return children.front();
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Resolves the links under /proc/<pid>/fd: files appear as paths, pipes as "pipe:[inode]".
// byNumber must not be null and is added to without being cleared. A descriptor closed between the
// listing and the reading of its link is passed over, but a process that is gone makes the
// iterator throw.
std::set<std::string> descriptorTargets(pid_t pid, std::map<int, std::string>* byNumber) {
    std::set<std::string> targets;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error) {
            targets.insert(target.string());
            (*byNumber)[std::stoi(entry.path().filename().string())] = target.string();
        }
    }
    return targets;
}

TEST_F(CinderjobTask, DriverGetsOnlyItsOwnDescriptors) {
    const std::string stray = folder_.file("stray.txt");
    const std::string handed = folder_.file("handed.txt");
    const OpenFile strayFile(stray, O_RDWR | O_CREAT);
    const OpenFile handedFile(handed, O_RDWR | O_CREAT);
    // Both files are open in the task, and longRun() names neither of them in its arguments.
    // Number 10 is expected to reach the driver and number 5 is not.
    ChildProcess task(longRun(), {.descriptors = {{5, strayFile.fd()}, {10, handedFile.fd()}}});
    // A progress frame proves that the driver is past its exec. Between fork and exec it would
    // still show copies of the task's descriptors.
    ASSERT_TRUE(task.waitForStandardError(hasProgressFrame, 20s));
    const pid_t driver = driverOf(task);
    ASSERT_GT(driver, 0);

    std::map<int, std::string> taskFds;
    // Shows that the stray file really is open in the task; otherwise its absence from the driver
    // would prove nothing.
    EXPECT_THAT(descriptorTargets(task.pid(), &taskFds), Contains(stray));
    std::map<int, std::string> driverFds;
    const auto targets = descriptorTargets(driver, &driverFds);
    EXPECT_EQ(targets.count(stray), 0u);
    // A number the driver does not have yields an empty string here, so the comparison fails
    // without throwing.
    EXPECT_EQ(driverFds[10], handed);
    EXPECT_EQ(driverFds[0], "/dev/null");
    EXPECT_EQ(driverFds[1].rfind("pipe:", 0), 0u);
    EXPECT_EQ(driverFds[2].rfind("pipe:", 0), 0u);
    EXPECT_NE(driverFds[1], driverFds[2]);
    // Three pipes: standard output, standard error and progress. The task's
    // duplicates of its real standard output and error stay with the task.
    std::set<std::string> pipes;
    // Collecting into a set counts a pipe once, however many descriptors lead to it.
    for (const auto& [number, target] : driverFds) {
        if (target.rfind("pipe:", 0) == 0) {
            pipes.insert(target);
        }
    }
    EXPECT_EQ(pipes.size(), 3u);
    // Ends the minute-long run early, so that wait() does not have to sit through it.
    kill(task.pid(), SIGTERM);
    task.wait();
}

TEST_F(CinderjobTask, TerminationSignalReachesTheDriverAndLeavesNoProcessBehind) {
    ChildProcess task(longRun());
    ASSERT_TRUE(task.waitForStandardError(hasProgressFrame, 20s));
    const pid_t driver = driverOf(task);
    ASSERT_GT(driver, 0);
    ASSERT_EQ(kill(task.pid(), SIGTERM), 0);
    const auto result = task.wait(20s);
    // ffmpeg handles the signal, finishes its output and exits with 255,
    // which the task passes on after its relays are flushed.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 255);
    // Checked at once, without polling: by the time the task has exited, it must already have seen
    // its driver end.
    EXPECT_FALSE(testing::processAlive(driver));
    const auto progress = members(decodeJSONFrames(result.standardError), "progress");
    ASSERT_FALSE(progress.empty());
    // The closing report comes from a driver that finished in good order, so its arrival shows
    // that the task went on relaying after the signal.
    EXPECT_TRUE(progress.back()["finished"].get<bool>());
}

TEST_F(CinderjobTask, DriverDiesWithAKilledTask) {
    ChildProcess task(longRun());
    ASSERT_TRUE(task.waitForStandardError(hasProgressFrame, 20s));
    const pid_t driver = driverOf(task);
    ASSERT_GT(driver, 0);
    // SIGKILL cannot be caught, so the task gets no chance to stop the driver itself. The driver's
    // end must not depend on any code the task would run at that point.
    ASSERT_EQ(kill(task.pid(), SIGKILL), 0);
    EXPECT_EQ(task.wait(20s).signal, SIGKILL);
    bool gone = false;
    // The driver ends on its own time after the task, so it is given up to about two seconds
    // before it counts as left behind.
    for (int attempt = 0; attempt < 200 && !gone; ++attempt) {
        gone = !testing::processAlive(driver);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

TEST_F(CinderjobTask, TaskEndsWithTheSignalThatKilledTheDriver) {
    ChildProcess task(longRun());
    ASSERT_TRUE(task.waitForStandardError(hasProgressFrame, 20s));
    const pid_t driver = driverOf(task);
    ASSERT_GT(driver, 0);
    ASSERT_EQ(kill(driver, SIGKILL), 0);
    const auto result = task.wait(20s);
    // The task does not turn the driver's death into an exit status; its parent sees the same
    // signal it would have seen from the driver.
    EXPECT_EQ(result.signal, SIGKILL);
    // What was relayed before still arrives whole.
    const auto frames = decodeFrames(result.standardError);
    ASSERT_TRUE(frames);
    EXPECT_FALSE(frames->empty());
}

} // namespace
} // namespace cinderjob
