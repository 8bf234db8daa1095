// The check of a finished stream copy: the tracks it was asked for, long
// enough, in real files made by ffmpeg from the fixture media.
#include "ChildProcess.h"
#include "Downloads/RemuxCheck.h"
#include "MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Makes small MP4 files in a temporary folder and asks RemuxCheck::holds() whether each meets an
// expectation: sound or no sound, and a length if one is known. Most files come from copy(), which
// runs ffmpeg on the fixture with options that drop the sound or shorten the copy; one is put
// together byte by byte. A second test needs no files and covers how expectedLength() joins a
// known length and a limit.
class RemuxCheckTest : public ::testing::Test {
protected:
    static std::string source(const char* item) {
        return (fixtures::MediaFixtures::get().dir() /
                fixtures::MediaFixtures::get().item(item)["path"].get<std::string>())
            .string();
    }
    // A stream copy of the progressive fixture (4 s of H.264 and AAC) with
    // extra ffmpeg options.
    QString copy(const QString& name, std::vector<std::string> options) {
        const QString path = temp.path() + "/" + name;
        std::vector<std::string> command{"/usr/bin/ffmpeg",    "-v", "error", "-y", "-i",
                                         source("progressive")};
        // The place matters to ffmpeg: behind the input and before the output path, -an and -t
        // apply to the file being written.
        command.insert(command.end(), options.begin(), options.end());
        command.insert(command.end(), {"-c", "copy", "-f", "mp4", path.toStdString()});
        const auto made = fixtures::runCommand(command);
        // ASSERT_EQ can't be used in a function that returns a value, so after a failed command
        // the test goes on with the path.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }
    QTemporaryDir temp;
};

TEST_F(RemuxCheckTest, TracksAndLengthAsAUserWouldFindThem) {
    const QString whole = copy("whole.mp4", {});
    const QString silent = copy("silent.mp4", {"-an"});
    const QString half = copy("half.mp4", {"-t", "1"});
    // A box sequence the old check took: moov and mdat, but no track.
    const QString trackless = temp.path() + "/trackless.mp4";
    {
        // An MP4 box starts with its size in four bytes, highest first, then four letters for its
        // type; the size includes these eight bytes. box("moov", 24) is thus the header and 16
        // zero bytes. The size has to be from 8 to 127 to fit the single char.
        const auto box = [](const char* type, char size) {
            return QByteArray(3, '\0') + size + QByteArray(type, 4) + QByteArray(size - 8, '\0');
        };
        // The file closes at the end of this block, so its bytes are written out before the check
        // reads them.
        QFile out(trackless);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(box("ftyp", 16) + box("moov", 24) + box("mdat", 40));
    }
    struct Case {
        const char* what;
        QString path;
        RemuxExpectation expected;
        bool holds;
    };
    // The copy lasts about 4 s. Against 6.0 it is 2 s short and passes, against 6.5 it is 2.5 s
    // short and fails; half has 1 s and misses 4.0 by 3 s. Being too long is no reason to refuse.
    const Case cases[] = {
        {"video and sound, as long as asked", whole, {true, 4.0}, true},
        {"no length known", whole, {true, std::nullopt}, true},
        {"within 2 s of the length", whole, {true, 6.0}, true},
        {"more than 2 s short", whole, {true, 6.5}, false},
        {"longer than asked (a clip from the key frame before)", whole, {true, 2.0}, true},
        {"sound missing when mapped", silent, {true, 4.0}, false},
        {"no sound when none was mapped", silent, {false, 4.0}, true},
        {"an input that ended early", half, {false, 4.0}, false},
        {"no track at all", trackless, {false, std::nullopt}, false},
        {"no file", temp.path() + "/missing.mp4", {false, std::nullopt}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemuxCheck::holds(c.path, c.expected), c.holds) << c.what;
}

TEST(RemuxCheck, TheExpectedLengthIsTheKnownOneCutToTheLimit) {
    // With no known length the limit stands in for it; with both, the smaller one counts. A limit
    // of 0 or NaN cuts nothing, and if the length is unknown as well the result stays empty.
    EXPECT_EQ(RemuxCheck::expectedLength(std::nullopt, 12), 12.0);
    EXPECT_EQ(RemuxCheck::expectedLength(30, 12), 12.0);
    EXPECT_EQ(RemuxCheck::expectedLength(5, 12), 5.0);
    EXPECT_EQ(RemuxCheck::expectedLength(5, 0), 5.0);
    EXPECT_EQ(RemuxCheck::expectedLength(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(RemuxCheck::expectedLength(std::nullopt, std::nan("")), std::nullopt);
}

} // namespace
} // namespace orvane
