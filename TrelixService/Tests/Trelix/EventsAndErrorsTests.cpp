// Progress snapshots, log messages, the loudness measurement read from a
// log, and the user-facing texts of the client's errors.
#include "Trelix/FFmpegError.h"
#include "Trelix/LoudnessMeasurement.h"
#include "Trelix/Progress.h"
#include "TrelixServiceFramework/FFmpegProgress.h"
#include "TrelixServiceFramework/FFmpegStatus.h"

#include <gtest/gtest.h>

namespace trelix {
namespace {

using Level = LogMessage::Level;

// Builds a progress record with fixed frame, rate and quality values. The tests vary only the
// output time and speed, the two inputs of the fraction and the remaining time.
FFmpegProgress wire(std::optional<double> outTime, std::optional<double> speed) {
    FFmpegProgress progress;
    progress.frame = 120;
    progress.fps = 30;
    progress.quality = 28.5;
    progress.outTime = outTime;
    progress.speed = speed;
    return progress;
}

// The fraction is output time over total, and the estimate is the time left over speed: 5 of 20
// seconds at double speed gives 0.25 and (20 - 5) / 2 = 7.5. The fraction is held within 0 and 1,
// but a negative time still counts in the estimate: (20 + 4) / 2 = 12. An absent, zero or negative
// total gives neither value, and an absent or zero speed gives no estimate.
TEST(TrelixProgress, FractionAndTimeRemaining) {
    struct Case {
        std::optional<double> total, outTime, speed;
        std::optional<double> fraction, remaining;
    } cases[] = {
        {20, 5, 2, 0.25, 7.5},
        {std::nullopt, 5, 2, std::nullopt, std::nullopt},
        {0, 5, 2, std::nullopt, std::nullopt},
        {-3, 5, 2, std::nullopt, std::nullopt},
        {20, std::nullopt, 2, std::nullopt, std::nullopt},
        {20, 30, 2, 1.0, 0.0},
        {20, -4, 2, 0.0, 12.0},
        {20, 5, std::nullopt, 0.25, std::nullopt},
        {20, 5, 0, 0.25, std::nullopt},
    };
    // The structured initialisers list total before output time, while the helper takes output
    // time first and the total goes to Progress::from.
    for (const auto& c : cases) {
        auto progress = Progress::from(wire(c.outTime, c.speed), c.total);
        EXPECT_EQ(progress.fractionCompleted, c.fraction);
        EXPECT_EQ(progress.estimatedTimeRemaining, c.remaining);
    }
}

TEST(TrelixProgress, FieldsFromTheWireRecord) {
    FFmpegProgress record = wire(4.0, 1.5);
    // The wire carries the bitrate in kilobits and Progress holds bits, so 1.5 becomes 1500.
    record.bitrate = 1.5;
    record.totalSize = 4096;
    record.duplicateFrames = 2;
    record.droppedFrames = 3;
    record.finished = true;
    record.input = 7;
    auto progress = Progress::from(record, std::nullopt);
    EXPECT_EQ(progress.frame, 120);
    EXPECT_EQ(progress.framesPerSecond, 30);
    EXPECT_EQ(progress.quality, 28.5);
    EXPECT_EQ(progress.bitrate, Bitrate(1500));
    EXPECT_EQ(progress.bytesWritten, 4096);
    EXPECT_EQ(progress.encodedDuration, 4.0);
    EXPECT_EQ(progress.duplicateFrames, 2);
    EXPECT_EQ(progress.droppedFrames, 3);
    EXPECT_EQ(progress.speed, 1.5);
    EXPECT_TRUE(progress.isFinished);

    // 0.0015 kilobits are 1.5 bits, and the fraction is cut off to give 1. A value too large for
    // the integer type gives no bitrate at all, because converting such a double would be
    // undefined.
    record.bitrate = 0.0015;
    EXPECT_EQ(Progress::from(record, std::nullopt).bitrate, Bitrate(1));
    record.bitrate = 1e300;
    EXPECT_FALSE(Progress::from(record, std::nullopt).bitrate);
}

TEST(TrelixProgress, Description) {
    Progress progress;
    progress.frame = 120;
    progress.framesPerSecond = 30;
    progress.fractionCompleted = 0.5;
    progress.estimatedTimeRemaining = 12;
    progress.encodedDuration = 4;
    progress.bitrate = Bitrate(1'500'000);
    // The parts appear in a fixed order, separated by commas, and a part without a value is left
    // out. 1,500,000 bits are printed as 1500.0 kbits/s.
    EXPECT_EQ(progress.description(), "frame 120, 30.0 fps, 50%, 12s left, 4.00s, 1500.0 kbits/s");

    Progress last;
    last.frame = 7;
    // 2.25 is exact in binary, so printing it with one decimal meets a tie, which goes to the even
    // digit and gives 2.2.
    last.framesPerSecond = 2.25;
    last.droppedFrames = 3;
    last.isFinished = true;
    // Speed and bytes written are set to show that neither of them appears in the text.
    last.speed = 9;
    last.bytesWritten = 10;
    EXPECT_EQ(last.description(), "frame 7, 2.2 fps, 3 dropped, finished");
    last.droppedFrames = 0;
    EXPECT_EQ(last.description(), "frame 7, 2.2 fps, finished");
}

TEST(TrelixLogMessage, LevelsFromTheWire) {
    using Domain = FFmpegStatus::Domain;
    // Panic, fatal and error count as errors; a warning does not. Domains that have no log level
    // of their own map to unknown.
    struct Case {
        Domain domain;
        Level level;
        bool isError;
    } cases[] = {
        {Domain::unkown, Level::unknown, false},  {Domain::os_log, Level::unknown, false},
        {Domain::quiet, Level::quiet, false},     {Domain::panic, Level::panic, true},
        {Domain::fatal, Level::fatal, true},      {Domain::error, Level::error, true},
        {Domain::warning, Level::warning, false}, {Domain::info, Level::info, false},
        {Domain::verbose, Level::verbose, false}, {Domain::debug, Level::debug, false},
        {Domain::trace, Level::trace, false},
    };
    for (const auto& c : cases) {
        auto message = LogMessage::from(FFmpegStatus(c.domain, "text", 4));
        EXPECT_EQ(message.level, c.level) << FFmpegStatus::rawValue(c.domain);
        EXPECT_EQ(message.isError(), c.isError);
        EXPECT_EQ(message.message, "text");
    }
    // Level names must match exactly: a capital letter or an empty name gives no level, and not a
    // default.
    EXPECT_FALSE(LogMessage::levelNamed("Error"));
    EXPECT_FALSE(LogMessage::levelNamed(""));
    EXPECT_EQ(LogMessage::levelNamed("warning"), Level::warning);
}

// Splits text into one message per line, as a log would hold it. Text that ends in a newline
// yields a last empty message, and empty text yields a single empty one.
std::vector<LogMessage> lines(const std::string& text) {
    std::vector<LogMessage> log;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        // On the last line end is npos, so the length passed is far too large, and substr cuts it
        // back to the end of the text.
        log.push_back({Level::unknown, text.substr(start, end - start)});
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return log;
}

TEST(TrelixLoudnessMeasurement, ReadFromTheLastJSONBlock) {
    // Split by the helper, this block spans eight messages, so the parser has to join the log
    // before it can read it. Quoted and bare numbers are mixed on purpose, and output_i is a key
    // the result doesn't use.
    const std::string block = R"({
	"input_i" : "-27.20",
	"input_tp" : -1.5,
	"input_lra" : "6.10",
	"input_thresh" : "-37.50",
	"output_i" : "-16.0",
	"target_offset" : "0.30"
})";
    auto measured = LoudnessMeasurement::parsing(lines("Stream mapping:\n" + block + "\ntrailing"));
    ASSERT_TRUE(measured);
    EXPECT_EQ(*measured, (LoudnessMeasurement{-27.2, -1.5, 6.1, -37.5, 0.3}));

    auto later = LoudnessMeasurement::parsing(lines(
        R"({"input_i":"1","input_tp":"1","input_lra":"1","input_thresh":"1","target_offset":"1"})"
        "\n" +
        block));
    // The first block reads 1 throughout, so -27.2 shows that the later block wins.
    EXPECT_EQ(later->integrated, -27.2);

    auto infinite = LoudnessMeasurement::parsing(lines(
        R"({"input_i":"-inf","input_tp":"inf","input_lra":"0","input_thresh":"-70","target_offset":"0"})"));
    // Infinite readings, as silence can produce, are replaced by the finite limits -99 and 99.
    EXPECT_EQ(infinite->integrated, -99);
    EXPECT_EQ(infinite->truePeak, 99);

    // This block lacks target_offset and the next has a word for a number. Either one voids the
    // whole measurement, so a second pass can't start from partial figures.
    EXPECT_FALSE(LoudnessMeasurement::parsing(
        lines(R"({"input_i":"-27","input_tp":"-1","input_lra":"6","input_thresh":"-37"})")));
    EXPECT_FALSE(LoudnessMeasurement::parsing(lines(
        R"({"input_i":"loud","input_tp":"-1","input_lra":"6","input_thresh":"-37","target_offset":"0"})")));
    EXPECT_FALSE(LoudnessMeasurement::parsing(lines("no braces at all")));
    // Both braces are present but in the wrong order, so a search for the last opening and closing
    // brace must not form a range from them.
    EXPECT_FALSE(LoudnessMeasurement::parsing(lines("} before {")));
    EXPECT_FALSE(LoudnessMeasurement::parsing({}));
}

TEST(TrelixError, FailedNamesTheNewestErrorLine) {
    // The newest error comes after an older fatal line and before two warnings, so the choice goes
    // by position among the error levels, not by severity or by the last line overall.
    std::vector<LogMessage> log{{Level::fatal, "fatal early"},
                                {Level::error, "Unknown encoder 'x'"},
                                {Level::warning, "w1"},
                                {Level::warning, "w2"}};
    EXPECT_EQ(FFmpegError::failed(ServiceError::failure, log).errorDescription(),
              "Unknown encoder 'x'");
    // With no line at error level or above, the text falls back to the service error's own
    // description. An empty log takes the same path.
    std::vector<LogMessage> quiet{{Level::info, "i"}, {Level::warning, "w"}, {Level::unknown, "u"}};
    EXPECT_EQ(FFmpegError::failed(ServiceError::hardExit, quiet).errorDescription(),
              std::string(ServiceError(ServiceError::hardExit).errorDescription()));
    EXPECT_EQ(FFmpegError::failed(ServiceError::failure, {}).errorDescription(),
              "FFmpeg was unable to complete the operation.");
}

TEST(TrelixError, Texts) {
    EXPECT_EQ(FFmpegError::inaccessibleFile("/x/clip.mov", FileError::make(257, ENOENT))
                  .errorDescription(),
              "clip.mov could not be reached.");
    // Code 513 selects the text about creating a file, where 257 gave the general one. Only the
    // last part of the path is shown to the user.
    EXPECT_EQ(FFmpegError::inaccessibleFile("/x/out.mp4", FileError::make(513, EACCES))
                  .errorDescription(),
              "out.mp4 could not be created. Under the App Sandbox a destination needs a grant of "
              "its own - offer it through an NSSavePanel, or have the user select the enclosing "
              "folder.");
    // The same code under a different error domain gets the general text, so the choice depends on
    // the domain as well as the number.
    EXPECT_EQ(FFmpegError::inaccessibleFile("/x/out.mp4", linkwell::RemoteError{"other", 513, "x"})
                  .errorDescription(),
              "out.mp4 could not be reached.");
    EXPECT_EQ(FFmpegError::destinationExists("/m/movie.mkv").errorDescription(),
              "movie.mkv already exists, and this conversion was told not to overwrite it.");
    // This case reads what() where the others read errorDescription(), so the text is also checked
    // through the standard exception interface.
    EXPECT_EQ(FFmpegError::unexpectedResponse("expected ffprobe JSON, got Optional<Any>").what(),
              std::string("The service returned an unexpected response (expected ffprobe JSON, "
                          "got Optional<Any>)."));
    EXPECT_EQ(FFmpegError::measurementFailed("loudnorm printed no measurements").errorDescription(),
              "The measuring pass produced no usable result (loudnorm printed no measurements).");
    EXPECT_EQ(
        FFmpegError::serviceUnavailable({"linkwell.ConnectionError", 5, "gone"}).errorDescription(),
        "The FFmpeg service is unavailable (gone).");
    // These two kinds carry a finished sentence from the caller, which has to come through with
    // nothing added around it.
    EXPECT_EQ(FFmpegError::unsupportedSetting("as is").errorDescription(), "as is");
    EXPECT_EQ(FFmpegError::conflictingFilterGraph("as is").errorDescription(), "as is");
    EXPECT_EQ(FFmpegError::cancelled().errorDescription(), "The operation was cancelled.");
}

} // namespace
} // namespace trelix
