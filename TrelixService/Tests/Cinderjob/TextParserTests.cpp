// The log-line, progress, version and licence parsers, the matcher they
// share and the common JSON encoding.
#include "Cinderjob/FFmpegLicense.h"
#include "Cinderjob/FFmpegProgress.h"
#include "Cinderjob/FFmpegStatus.h"
#include "Cinderjob/FFmpegVersion.h"
#include "Cinderjob/HandlerJSON.h"
#include "Cinderjob/MatchRegularExpression.h"
#include "Cinderjob/NumberText.h"
#include "Cinderjob/OutputHandler.h"
#include "LogCapture.h"
#include "TaskTestSupport.h"

#include <chrono>
#include <cmath>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>

namespace cinderjob {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogCapture;
using Domain = FFmpegStatus::Error::Domain;

// ---------------------------------------------------------------------------
// Log lines

TEST(CinderjobStatusParser, LinesByKind) {
    // One log line and the parts it has to be split into.
    struct Case {
        std::string line;
        Domain domain;
        std::string message;
        int indent;
    };
    // The level must stand in brackets, in lower case and followed by a blank. In "[warning]
    // padded" five blanks follow the bracket: the first separates, the other four become the
    // indent. Colons after the level are dropped and trailing blanks removed. A line without a
    // recognised level keeps its full text except the newline, as Domain::unkown. A leading
    // timestamp makes it os_log, but of the two alike the one with "+0100" does and the one with
    // "-0100" does not.
    const std::vector<Case> cases{
        {"[error] Something failed\n", Domain::error, "Something failed", 0},
        {"[mp4 @ 0x55d0c31544c0] [warning]     padded\n", Domain::warning, "padded", 4},
        {"[info] : : two separators\n", Domain::info, "two separators", 0},
        {"[fatal] Unknown encoder 'nosuchenc'\n", Domain::fatal, "Unknown encoder 'nosuchenc'", 0},
        {"[panic] Assertion failed\n", Domain::panic, "Assertion failed", 0},
        {"[libx264 @ 0x1] [verbose] chatty\n", Domain::verbose, "chatty", 0},
        {"[debug] d\n", Domain::debug, "d", 0},
        {"[trace] t\n", Domain::trace, "t", 0},
        {"[error] trailing blanks   \r\n", Domain::error, "trailing blanks", 0},
        {"[ERROR] other case\n", Domain::unkown, "[ERROR] other case", 0},
        {"x264 [error]: invalid profile: bogus\n", Domain::unkown,
         "x264 [error]: invalid profile: bogus", 0},
        {"no level here   \n", Domain::unkown, "no level here   ", 0},
        {"no final newline", Domain::unkown, "no final newline", 0},
        {"2024-01-02 03:04:05.123456+0100 proc message text\n", Domain::os_log,
         "2024-01-02 03:04:05.123456+0100 proc message text", 0},
        {"2024-01-02 03:04:05.123456-0100 proc message text\n", Domain::unkown,
         "2024-01-02 03:04:05.123456-0100 proc message text", 0},
    };
    for (const auto& c : cases) {
        const auto status = FFmpegStatus::from(c.line);
        // Stops before the optional is dereferenced below; a line without a level must still give
        // a status.
        ASSERT_TRUE(status) << c.line;
        EXPECT_EQ(status->status.domain, c.domain) << c.line;
        EXPECT_EQ(status->status.message, c.message) << c.line;
        EXPECT_EQ(status->status.indent, c.indent) << c.line;
    }
}

TEST(CinderjobStatusParser, JSONCarriesTheWireWords) {
    const auto status = FFmpegStatus::from("[error] path/to/file: No such file or directory\n");
    ASSERT_TRUE(status);
    // Compared as text, not as parsed JSON, so the order of the members and the unescaped slashes
    // are fixed too.
    EXPECT_EQ(
        json(*status),
        R"({"status":{"domain":"error","message":"path/to/file: No such file or directory","indent":0}})");
    const auto unknown = FFmpegStatus::from("plain\n");
    ASSERT_TRUE(unknown);
    // This spelling is what goes over the wire, so a reader has to match it letter for letter.
    EXPECT_EQ(nlohmann::json::parse(json(*unknown))["status"]["domain"], "unkown");
}

TEST(CinderjobStatusParser, EmptyLevelledLinesAndInvalidBytesGiveNothing) {
    {
        // The inner block ends this capture before the next one begins, so the two halves cannot
        // see each other's entries.
        LogCapture log;
        // A level with nothing but blanks or separators after it carries no message. Such lines
        // are dropped without a log entry, as they are no sign of a broken stream.
        for (const std::string line :
             {"[error] \n", "[error]\n", "[fatal]    \n", "[in_#0 @ 0x1] [error] : \n"}) {
            EXPECT_FALSE(FFmpegStatus::from(line)) << line;
        }
        EXPECT_THAT(log.entries(), IsEmpty());
    }
    LogCapture log;
    // \xE9 opens a three-byte sequence in UTF-8, but a newline follows. Unlike an empty line, this
    // is reported as an error.
    EXPECT_FALSE(FFmpegStatus::from("[error] caf\xE9\n"));
    EXPECT_THAT(log.errors(), ElementsAre("Invalid ffmpeg error output; unexpected format"));
}

TEST(CinderjobStatusParser, RealDriverErrorLines) {
    // "level" makes ffmpeg print the bracketed word the parser looks for, and "repeat" keeps it
    // from folding repeated lines into a count. Running the real program shows whether the
    // handwritten lines above still match what it prints.
    const auto missing = testing::run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-loglevel",
                                       "repeat+level+warning", "-i", "/nonexistent/input.mp4",
                                       "/nonexistent/out.mp4"});
    const auto status = FFmpegStatus::from(missing.standardError);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status.domain, Domain::error);
    EXPECT_EQ(status->status.message, "/nonexistent/input.mp4: No such file or directory");

    // A second real line, because ffmpeg reports a bad option as fatal where it reports a missing
    // file as an error.
    const auto encoder = testing::run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-loglevel",
                                       "repeat+level+warning", "-f", "lavfi", "-i", "testsrc=d=1",
                                       "-c:v", "nosuchencoder", "-f", "null", "-"});
    const auto fatal = FFmpegStatus::from(encoder.standardError);
    ASSERT_TRUE(fatal);
    EXPECT_EQ(fatal->status.domain, Domain::fatal);
    EXPECT_EQ(fatal->status.message, "Unknown encoder 'nosuchencoder'");
}

// ---------------------------------------------------------------------------
// Progress reports

const std::string fullReport = "frame=120\n"
                               "fps=29.97\n"
                               "stream_0_0_q=28.0\n"
                               "bitrate=  512.3kbits/s\n"
                               "total_size=123456\n"
                               "out_time_us=4000000\n"
                               "out_time_ms=4000000\n"
                               "out_time=00:00:04.000000\n"
                               "dup_frames=0\n"
                               "drop_frames=2\n"
                               "speed=1.5x\n"
                               "progress=continue\n";

TEST(CinderjobProgressParser, FullReport) {
    const auto progress = FFmpegProgress::from(fullReport);
    ASSERT_TRUE(progress);
    const auto value = nlohmann::json::parse(json(*progress));
    // The key stream_0_0_q supplies three values: input 0, stream 0 and quality 28.0. Units are
    // cut off, so "  512.3kbits/s" becomes 512.3 and "1.5x" becomes 1.5. In spite of its name
    // out_time_ms counts microseconds: 4000000 gives an outTime of 4.0 seconds.
    EXPECT_EQ(value, nlohmann::json::parse(R"({"progress":{"frame":120,"fps":29.97,"input":0,
        "stream":0,"quality":28.0,"bitrate":512.3,"totalSize":123456,"outTime":4.0,
        "duplicateFrames":0,"droppedFrames":2,"speed":1.5,"finished":false}})"));
}

TEST(CinderjobProgressParser, MissingAndRepeatedValues) {
    // ffmpeg writes N/A for figures it does not have yet. The report still counts, and those
    // members are left out instead of being sent as null or zero.
    const auto first = FFmpegProgress::from("frame=1\nfps=0.00\nstream_0_0_q=0.0\nbitrate=N/A\n"
                                            "total_size=N/A\nout_time_us=N/A\nout_time_ms=N/A\n"
                                            "out_time=N/A\ndup_frames=0\ndrop_frames=0\n"
                                            "speed=N/A\nprogress=continue\n");
    ASSERT_TRUE(first);
    const auto value = nlohmann::json::parse(json(*first))["progress"];
    for (const char* absent : {"bitrate", "totalSize", "outTime", "speed"}) {
        EXPECT_FALSE(value.contains(absent)) << absent;
    }

    // With two quality lines the later one wins and brings its own numbers: stream_1_2_q=-1.0
    // gives input 1, stream 2 and quality -1. The lines for bitrate, size, time and speed are
    // missing altogether, which is allowed just as N/A is.
    const auto last = FFmpegProgress::from("frame=5\nfps=1.0\nstream_0_0_q=20.0\n"
                                           "stream_1_2_q=-1.0\ndup_frames=3\ndrop_frames=0\n"
                                           "progress=end\n");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->progress.finished);
    EXPECT_EQ(last->progress.input, 1);
    EXPECT_EQ(last->progress.stream, 2);
    EXPECT_EQ(last->progress.quality, -1.0);
    EXPECT_EQ(last->progress.duplicateFrames, 3);
}

TEST(CinderjobProgressParser, ReportsWithoutVideoAreSkippedQuietly) {
    LogCapture log;
    // An audio run sends whole reports without frame, fps or quality. They are normal, so they
    // leave a debug entry and no error.
    EXPECT_FALSE(FFmpegProgress::from("bitrate=  74.4kbits/s\ntotal_size=18779\n"
                                      "out_time_ms=2020136\ndup_frames=0\ndrop_frames=0\n"
                                      "speed=41.3x\nprogress=end\n"));
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_THAT(log.debugs(), ElementsAre("Incomplete ffmpeg progress report; skipping"));

    LogCapture other;
    // Here the closing progress line is missing, so the block is no report at all, and that is an
    // error.
    EXPECT_FALSE(FFmpegProgress::from("frame=1\nfps=2\n"));
    EXPECT_THAT(other.errors(), ElementsAre("Invalid ffmpeg progress output; unexpected format"));
}

TEST(CinderjobProgressParser, NonFiniteNumbersDropTheReport) {
    for (const std::string replacement : {"speed=inf\n", "speed=nan\n"}) {
        std::string report = fullReport;
        // 11 is the length of "speed=1.5x\n" with its newline, so exactly this line is exchanged.
        report.replace(report.find("speed=1.5x\n"), 11, replacement);
        const auto progress = FFmpegProgress::from(report);
        ASSERT_TRUE(progress) << replacement;
        ASSERT_TRUE(progress->progress.speed);
        // The parser accepts the value as it stands. The report is dropped one step later, by the
        // encoding, since JSON has no notation for infinity or NaN.
        EXPECT_FALSE(std::isfinite(*progress->progress.speed));
        EXPECT_EQ(json(*progress), "") << replacement;
    }
}

// How a block reads: "invalid" (no report in it), "incomplete" (a report
// without the video counters) or the report's JSON.
std::string outcome(std::string_view block) {
    // FFmpegProgress::from gives nothing in both failing cases, so the log is what tells them
    // apart: an error entry means invalid, its absence incomplete. The capture is local to the
    // call and therefore sees the entries of this one block.
    LogCapture log;
    const auto progress = FFmpegProgress::from(block);
    if (progress) {
        return json(*progress);
    }
    return log.errors().empty() ? "incomplete" : "invalid";
}

// A guard, not a measure: a parse that takes minutes has gone wrong.
std::optional<std::string> outcomeWithin(std::string block, std::chrono::seconds limit) {
    // The block and the task live in shared storage that the thread holds on to, so this function
    // may return while a slow parse is still running. A future from a packaged_task does not wait
    // in its destructor, as one from std::async would.
    auto task = std::make_shared<std::packaged_task<std::string()>>(
        [block = std::move(block)] { return outcome(block); });
    auto result = task->get_future();
    // Detached because joining would wait for the very parse whose time is being limited.
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(limit) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

// Reserves the full length up front, which keeps the large blocks below from being copied again
// and again as they grow.
std::string repeated(std::string_view line, std::size_t count) {
    std::string text;
    text.reserve(line.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

TEST(CinderjobProgressParser, LargeBlocksAreReadInOnePass) {
    const std::string nothing = "invalid";
    // The expected text comes from parsing the plain report, so the large cases say one thing: the
    // extra lines must not change the result.
    const std::string full = json(*FFmpegProgress::from(fullReport));
    struct Case {
        const char* what;
        std::string block;
        std::string expected;
    };
    // 20000 lines of 12 characters are 240,000 bytes, enough for a parser that goes back over
    // earlier lines to run into the limit. In the third case substr(10) skips "frame=120\n", which
    // is 10 characters long and already stands before the filler. The N/A bitrates there must give
    // way to the real one that follows.
    const std::vector<Case> cases{
        {"800 lines without a progress line", repeated("bitrate=N/A\n", 800), nothing},
        {"20000 lines without a progress line", repeated("bitrate=N/A\n", 20000), nothing},
        {"a report with 20000 other lines after its first",
         "frame=120\n" + repeated("bitrate=N/A\n", 20000) + fullReport.substr(10), full},
        {"a report after a line with a carriage return",
         repeated("bitrate=N/A\n", 20000) + "\r" + fullReport, full},
    };
    for (const auto& c : cases) {
        // A time-out yields no value, which is unequal to any expected text and so fails the case.
        EXPECT_EQ(outcomeWithin(c.block, std::chrono::seconds(60)), c.expected) << c.what;
    }
}

// The report pattern as a backtracking regular-expression engine reads it:
// the reference the parser's results must equal.
constexpr std::string_view referencePattern =
    R"((?:frame=(?<Frame>\d+)\n)?)"
    R"((?:(?:.*\n)*fps=(?<Fps>[\d\.]+)\n)?)"
    R"((?:(?:.*\n)*(?:stream_(?<Input>\d)_(?<Stream>\d)_q)=(?<Quality>[-\d\.]+)\n)?)"
    R"((?:(?:.*\n)*bitrate=\s*(?<Bitrate>[\d\.]+)kbits\/s\n)?)"
    R"((?:(?:.*\n)*total_size=(?<TotalSize>(?:\d+)|(?:.*))\n)?)"
    R"((?:(?:.*\n)*out_time_ms=(?<OutTime>(?:\d+)|(?:.*))\n)?)"
    R"((?:(?:.*\n)*dup_frames=(?<DuplicateFrames>\d+)\n)?)"
    R"((?:(?:.*\n)*drop_frames=(?<DroppedFrames>\d+)\n)?)"
    R"((?:(?:.*\n)*speed=\s*(?<Speed>(?:[\d\.]+)|(?:.*))x?\n)?)"
    R"((?:(?:.*\n)*progress\s*=\s*(?<Progress>(?:continue)|(?:end)))\s*)";

// Reads a block through the pattern and gives the same three kinds of answer as outcome(), so the
// two can be compared as strings. A change to how the parser treats a field has to be made here
// and in the pattern as well.
std::string referenceOutcome(std::string_view block) {
    // Each (?:.*\n)* is greedy, so a later line is preferred to an earlier one with the same key.
    // The frame line has no such prefix and counts only where a match begins.
    const auto match = MatchRegularExpression::make(block, referencePattern);
    if (!match || match->matches().empty()) {
        return "invalid";
    }
    const auto& matches = match->matches();
    // Gives nothing both for a group that took no part in the match and for text that is no
    // number. The pattern needs the second case, as its TotalSize group also accepts words such as
    // N/A.
    const auto integer = [&](std::string_view group) {
        const auto text = matches.value(0, group);
        return text ? NumberText::integer(*text) : std::nullopt;
    };
    const auto real = [&](std::string_view group) {
        const auto text = matches.value(0, group);
        return text ? NumberText::floatingPoint(*text) : std::nullopt;
    };
    FFmpegProgress result;
    auto& p = result.progress;
    const auto frame = integer("Frame");
    const auto fps = real("Fps");
    const auto input = integer("Input");
    const auto stream = integer("Stream");
    const auto quality = real("Quality");
    const auto duplicates = integer("DuplicateFrames");
    const auto dropped = integer("DroppedFrames");
    // These seven are required. Bitrate, total size, output time and speed may be missing without
    // making the report incomplete.
    if (!frame || !fps || !input || !stream || !quality || !duplicates || !dropped) {
        return "incomplete";
    }
    p.frame = *frame;
    p.fps = *fps;
    p.input = *input;
    p.stream = *stream;
    p.quality = *quality;
    p.bitrate = real("Bitrate");
    p.totalSize = integer("TotalSize");
    if (const auto outTime = real("OutTime")) {
        // From microseconds to seconds, as in the parser: 4000000 becomes 4.0.
        p.outTime = *outTime / 1'000'000.0;
    }
    p.duplicateFrames = *duplicates;
    p.droppedFrames = *dropped;
    p.speed = real("Speed");
    p.finished = matches(0, "Progress") == "end";
    return json(result);
}

TEST(CinderjobProgressParser, ReadsEveryBlockAsTheReportPatternDoes) {
    // Blocks put together from lines of real reports, their near misses, and
    // the line breaks and blanks the pattern treats specially.
    const std::vector<std::string> pieces{"frame=12\n",
                                          "frame=x\n",
                                          "frame=7",
                                          "\rframe=3\n",
                                          "fps=29.97\n",
                                          "fps=\n",
                                          "stream_0_0_q=28.0\n",
                                          "stream_1_2_q=-1.0\n",
                                          "stream_0_0_q=\n",
                                          "bitrate=  512.3kbits/s\n",
                                          "bitrate=N/A\n",
                                          "bitrate=\n",
                                          " 7kbits/s\n",
                                          "total_size=123\n",
                                          "total_size=N/A\n",
                                          "total_size=",
                                          "out_time_ms=4000000\n",
                                          "out_time_ms=N/A\n",
                                          "dup_frames=0\n",
                                          "drop_frames=2\n",
                                          "speed=1.5x\n",
                                          "speed=N/A\n",
                                          "speed= \n",
                                          "speed=\n",
                                          "2x\n",
                                          "1.5xx\n",
                                          "progress=continue\n",
                                          "progress=end\n",
                                          "progress = end",
                                          "x progress=end\n",
                                          "progress\n=\ncontinue\n",
                                          "noise\n",
                                          "\n",
                                          "\r\n",
                                          "\r",
                                          "a\rb\n",
                                          "\xC2\x85",
                                          "\v",
                                          " \t",
                                          "\xE2\x80\xA8\n"};
    // A fixed seed repeats the same blocks on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    // Both bounds of the distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 14);
    for (int round = 0; round < 3000; ++round) {
        std::string block;
        // The length is drawn once, at the start of the loop. Pieces are joined without
        // separators, so new lines arise where they meet: "bitrate=\n" followed by " 7kbits/s\n"
        // is a bitrate of 7, because \s* in the pattern runs across the newline.
        for (int n = length(random); n > 0; --n) {
            block += pieces[piece(random)];
        }
        // Stops at the first difference. PrintToString escapes control characters, so the failing
        // block can be copied into a test of its own.
        ASSERT_EQ(outcome(block), referenceOutcome(block)) << ::testing::PrintToString(block);
    }
}

TEST(CinderjobProgressParser, RealReportsOfAVideoRun) {
    testing::ScratchFolder folder;
    const auto run = testing::run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-loglevel",
                                   "error", "-progress", "pipe:1", "-f", "lavfi", "-i",
                                   "testsrc=d=2:size=160x120:rate=25", "-c:v", "libx264", "-y",
                                   folder.file("out.mp4")});
    ASSERT_EQ(run.status, 0) << run.standardError;
    std::vector<std::string> blocks;
    std::string rest = run.standardOutput;
    // A report ends with its progress line. Each turn cuts the text after that line's newline and
    // removes the block from the front, so the next search starts in the following report.
    for (auto at = rest.find("progress="); at != std::string::npos; at = rest.find("progress=")) {
        const auto end = rest.find('\n', at);
        blocks.push_back(rest.substr(0, end + 1));
        rest.erase(0, end + 1);
    }
    ASSERT_FALSE(blocks.empty());
    // Below any real count, so that a first report with frame 0 passes.
    std::int64_t lastFrame = -1;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto progress = FFmpegProgress::from(blocks[i]);
        ASSERT_TRUE(progress) << blocks[i];
        // Two reports in a row may show the same frame count, for instance while the encoder is
        // still holding frames back, so equality is allowed.
        EXPECT_GE(progress->progress.frame, lastFrame);
        lastFrame = progress->progress.frame;
        // Exactly the last block may be finished, neither an earlier one nor none.
        EXPECT_EQ(progress->progress.finished, i + 1 == blocks.size());
        EXPECT_FALSE(json(*progress).empty());
    }
    // Two seconds at 25 frames a second.
    EXPECT_EQ(lastFrame, 50);
}

// ---------------------------------------------------------------------------
// Version and licence

TEST(CinderjobVersionParser, RealVersionListing) {
    const auto listing = testing::ffmpegListing("-version");
    const auto version = FFmpegVersion::from(listing);
    ASSERT_TRUE(version);
    const auto& v = version->version;
    const auto firstLine = listing.substr(0, listing.find('\n'));
    EXPECT_EQ("ffmpeg version " + v.version + " " + v.ffmpegCopyright, firstLine);
    EXPECT_EQ(v.compiler.rfind("gcc", 0), 0u);
    // Options that set installation paths are taken out of the configuration, while feature
    // switches such as --enable-gpl stay.
    EXPECT_EQ(v.configuration.find("=/"), std::string::npos);
    EXPECT_EQ(v.configuration.find("--prefix"), std::string::npos);
    EXPECT_NE(v.configuration.find("--enable-gpl"), std::string::npos);
    EXPECT_NE(v.configuration.find("--enable-libx264"), std::string::npos);
    for (const char* library : {"libavutil", "libavcodec", "libavformat", "libavdevice",
                                "libavfilter", "libswscale", "libswresample"}) {
        ASSERT_TRUE(v.libraries.count(library)) << library;
        // "libavutil      57. 28.100 / ..." gives "57.28.100".
        const auto line = listing.substr(listing.find(std::string(library) + " "));
        // find() counts from the start of the line, so the name's length is subtracted to get the
        // length of the stretch between the name and the slash. The figures after the slash are
        // not used.
        const auto numbers =
            line.substr(std::string(library).size(), line.find('/') - std::string(library).size());
        std::string expected;
        for (const char c : numbers) {
            if (c != ' ') {
                expected += c;
            }
        }
        EXPECT_EQ(v.libraries.at(library), expected) << library;
    }
    const auto value = nlohmann::json::parse(json(*version));
    ASSERT_EQ(value.size(), 1u);
    for (const char* member : {"version", "compiler", "ffmpegCopyright", "configuration"}) {
        EXPECT_TRUE(value["version"][member].is_string()) << member;
    }
    EXPECT_TRUE(value["version"]["libraries"].is_object());
}

TEST(CinderjobVersionParser, HandWrittenListings) {
    // The line opens with another program name than ffmpeg, so the parser must not insist on that
    // word. The quoted --cc value contains a blank and has to survive the removal of the options
    // around it.
    const std::string header = "Cinderjob version 5.1 Copyright (c) 2020 the FFmpeg developers\n"
                               "built with gcc 12\n"
                               "configuration: --prefix=/usr --enable-gpl --cc='gcc -m64' "
                               "--libdir=/usr/lib --arch=amd64 --shlibdir=/x/y\n";
    // "libfoo" has no slash and is not taken for a library. For libavutil the later line wins,
    // giving 58.1.100, whereas for the header the first one wins, so version 9 and its
    // configuration are ignored.
    const auto version = FFmpegVersion::from(header + "libavutil      57. 28.100 / 57. 28.100\n"
                                                      "libfoo         1. 2\n"
                                                      "libavutil      58.  1.100 / 58.  1.100\n"
                                                      "ffmpeg version 9 other\nbuilt with x\n"
                                                      "configuration: y\n");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version.version, "5.1");
    EXPECT_EQ(version->version.ffmpegCopyright, "Copyright (c) 2020 the FFmpeg developers");
    EXPECT_EQ(version->version.configuration,
              "--enable-gpl --cc='gcc -m64' --arch=amd64 --shlibdir=/x/y");
    EXPECT_EQ(version->version.libraries,
              (std::map<std::string, std::string>{{"libavutil", "58.1.100"}}));

    // Without library lines the member is still an object, though an empty one, so readers need
    // not handle null or an array.
    const auto headerOnly = FFmpegVersion::from(header);
    ASSERT_TRUE(headerOnly);
    EXPECT_TRUE(nlohmann::json::parse(json(*headerOnly))["version"]["libraries"].empty());
    EXPECT_TRUE(nlohmann::json::parse(json(*headerOnly))["version"]["libraries"].is_object());

    LogCapture log;
    // A library line is recognised as version output that lacks its header, while unrelated text
    // is not recognised at all. Each has its own message, checked in the order of the calls.
    EXPECT_FALSE(FFmpegVersion::from("libavutil      57. 28.100 / 57. 28.100\n"));
    EXPECT_FALSE(FFmpegVersion::from("something else entirely\n"));
    EXPECT_THAT(log.errors(), ElementsAre("ffmpeg version output carried no version header",
                                          "Invalid ffmpeg version output; unexpected format"));
}

TEST(CinderjobLicenseParser, TextPassesWholeUnlessNotUTF8) {
    const auto listing = testing::ffmpegListing("-L");
    const auto license = FFmpegLicense::from(listing);
    ASSERT_TRUE(license);
    // The text is kept to the last character, including line breaks.
    EXPECT_EQ(license->license, listing);
    EXPECT_EQ(nlohmann::json::parse(json(*license))["license"], listing);

    LogCapture log;
    // The byte \xFF cannot occur in UTF-8, so a single one at the end rejects the whole text.
    EXPECT_FALSE(FFmpegLicense::from(listing + "\xFF"));
    EXPECT_THAT(log.errors(), ElementsAre("Invalid ffmpeg license output; unexpected format"));
}

// ---------------------------------------------------------------------------
// Matcher and encoding

TEST(CinderjobMatcher, FindsAllMatchesAndTellsAbsentGroups) {
    // With anchorsMatchLines, ^ and $ hold at each line, which gives three matches; otherwise the
    // pattern would have to span the whole text. In the second line "b" the Digit group takes no
    // part, and value() reports that as absent, not as empty text.
    const auto match =
        MatchRegularExpression::make("a1\nb\nc3\n", R"(^(?<Letter>[a-z])(?<Digit>\d)?$)",
                                     MatchRegularExpression::Options::anchorsMatchLines);
    ASSERT_TRUE(match);
    const auto& matches = match->matches();
    ASSERT_EQ(matches.count(), 3u);
    EXPECT_EQ(matches(2, "Letter"), "c");
    EXPECT_EQ(matches.value(1, "Digit"), std::nullopt);
    EXPECT_EQ(matches.value(2, "Digit"), "3");

    // A pattern that does not compile gives no matcher, so callers have to test the result before
    // using it.
    EXPECT_FALSE(MatchRegularExpression::make("text", "(unclosed"));
    // In order: an overlong form of the slash, a surrogate (U+D800), a value above U+10FFFF, and a
    // three-byte character cut off after two.
    for (const std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
        EXPECT_FALSE(isValidUTF8(bad));
    }
    EXPECT_TRUE(isValidUTF8("caf\xC3\xA9 \xF0\x9F\x8E\xAC"));
}

TEST(CinderjobHandlerEncoding, CompactWithSlashesAndNoNonFiniteNumbers) {
    // Compared as text: the members keep the order they were given in, no blanks are added and the
    // slash is not escaped.
    EXPECT_EQ(HandlerJSON::encode({{"path", "a/b"}, {"n", 1.5}}), R"({"path":"a/b","n":1.5})");
    // nlohmann::json on its own would write null for NaN. Here one such number voids the whole
    // text, which callers see as an empty string.
    EXPECT_EQ(HandlerJSON::encode({{"n", std::nan("")}}), "");
    // The search for such numbers also goes into nested arrays; HUGE_VAL is infinity.
    EXPECT_EQ(HandlerJSON::encode({{"list", {1.0, HUGE_VAL}}}), "");
}

} // namespace
} // namespace cinderjob
