// The decode check on media made by ffmpeg at test time, through the real
// transcoding service.
#include "Platform/Places/Places.h"
#include "QStringPrinter.h"
#include "SelfTest/DecodeCheck.h"
#include "TaskOutcome.h"
#include "Trelix/FFmpeg.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Makes small media files with ffmpeg, has the transcoding service decode them, and compares the
// picture count, sound level and status that come back. A test calls make() to build a file in the
// temporary folder and passes the returned path to decode(), which waits for the asynchronous
// check to finish. The service handle is created in SetUp, and when the service isn't built the
// test is skipped before the handle exists. An error in the check is reported as a failed
// expectation, and decode() then returns a result that no test expects.
class DecodeCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!trelix::testing::bundledService())
            GTEST_SKIP() << "the transcoding service is not built";
        ffmpeg = trelix::FFmpeg::create(trelix::TrelixInterfaces::serviceName);
    }

    // media made by ffmpeg from these lavfi inputs and options.
    QString make(const std::string& name, const std::vector<std::string>& arguments) {
        const std::string path = (folder.path() / name).string();
        std::vector<std::string> all = arguments;
        all.push_back(path);
        trelix::testing::runFFmpeg(all);
        return QString::fromStdString(path);
    }

    DecodeResult decode(const QString& file, double seconds) {
        auto outcome = testing::finish(SelfTest::decodes(ffmpeg, file, seconds), 60000);
        EXPECT_TRUE(outcome.value) << testing::describe(outcome.error);
        return outcome.value.value_or(DecodeResult{-1, -1, "not done"});
    }

    // QCoreApplication keeps a reference to argc, so argc has to be a member that is declared
    // before app and outlives it.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    trelix::testing::TempFolder folder;
    std::shared_ptr<trelix::FFmpeg> ffmpeg;
};

TEST_F(DecodeCheckTest, CountsPicturesAndMeasuresSound) {
    // 25 fps for 4 s; the sine's amplitude of 1/8 turned down to 1/32.
    const QString both =
        make("both.mp4",
             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=48000:duration=4", "-filter:a", "volume=0.25", "-ac",
              "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const DecodeResult two = decode(both, 2);
    EXPECT_EQ(two.status, "ok");
    // 25 frames a second for 2 s is 50; one frame either way is allowed for the picture on the
    // boundary.
    EXPECT_NEAR(two.frames, 50, 1);
    // A sine's RMS is its amplitude over the square root of 2: 0.03125 gives 0.0221, and the 3 dB
    // drop brings that to 0.0156.
    EXPECT_NEAR(two.rms, 0.0156, 0.002); // 1/32 amplitude, upmixed to two channels at -3 dB

    // A range past the end decodes the whole file.
    const DecodeResult all = decode(both, 20);
    EXPECT_EQ(all.status, "ok");
    EXPECT_NEAR(all.frames, 100, 1);
}

TEST_F(DecodeCheckTest, AudioOnlySilenceAndVideoOnly) {
    const QString tone =
        make("tone.m4a", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=2",
                          "-c:a", "aac"});
    const QString silence =
        make("silence.m4a", {"-f", "lavfi", "-i", "anullsrc=sample_rate=44100:channel_layout=mono",
                             "-t", "2", "-c:a", "aac"});
    const QString picture =
        make("picture.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3", "-c:v",
                             "libx264", "-pix_fmt", "yuv420p"});
    const DecodeResult sound = decode(tone, 20);
    EXPECT_EQ(sound.status, "ok");
    EXPECT_EQ(sound.frames, 0);
    // Only a lower bound: a full-level sine of amplitude 1/8 has an RMS near 0.088, so 0.01 just
    // tells sound from silence.
    EXPECT_GT(sound.rms, 0.01);
    // Zero pictures and zero level still count as "ok", so the status alone tells silence from a
    // failed decode.
    EXPECT_EQ(decode(silence, 20), (DecodeResult{0, 0, "ok"}));
    // 10 frames a second for 3 s is 30, with no tolerance because the range runs past the end; a
    // missing sound track reads as level 0.
    EXPECT_EQ(decode(picture, 20), (DecodeResult{30, 0, "ok"}));
}

TEST_F(DecodeCheckTest, FilesThatAreNoMediaHaveNoReader) {
    const QString text = QString::fromStdString((folder.path() / "notes.mp4").string());
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are not the frames you are looking for\n");
    // Closing flushes QFile's buffer, so the text is on disk before the decode opens it.
    file.close();
    EXPECT_EQ(decode(text, 20), (DecodeResult{0, 0, "no reader"}));
    EXPECT_EQ(decode(QString::fromStdString((folder.path() / "missing.mp4").string()), 20),
              (DecodeResult{0, 0, "no reader"}));
    // A folder gives the same answer as a text file or a missing path, so this status doesn't say
    // which of them was met.
    EXPECT_EQ(decode(QString::fromStdString(folder.path().string()), 20),
              (DecodeResult{0, 0, "no reader"}));
}

TEST_F(DecodeCheckTest, LeavesNoScratchFiles) {
    const QString picture =
        make("p.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v",
                       "libx264", "-pix_fmt", "yuv420p"});
    decode(picture, 20);
    // This looks in the application's temporary folder, not the test's own, so a decode-* file
    // left there by anything else also fails the test.
    const QStringList left = QDir(Places::temporary()).entryList({"decode-*"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

} // namespace
} // namespace orvane
