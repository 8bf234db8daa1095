// Whether a file is a complete MP4, judged from its top-level boxes alone;
// every file is built byte by byte.
#include "Downloads/Downloads.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace orvane {
namespace {

// Builds small MP4 files from hand-made boxes and checks the verdict of Downloads::isIntact on
// each. The helpers write a box as a big-endian size, a four-byte type and filler; the table joins
// such boxes into whole files, each paired with the expected answer. The parameterized test writes
// one case to disk and passes its path to the check. A last test covers paths that hold no
// readable file.
QByteArray bigEndian(std::uint64_t value, int bytes) {
    QByteArray out;
    // Highest byte first: 24 in four bytes comes out as 00 00 00 18.
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// A box of total length size (header included), filled with zeros.
QByteArray box(const char* type, std::uint32_t size) {
    // The explicit length of 4 copies the type even across a zero byte, which the "mo\0v" case
    // needs.
    QByteArray out = bigEndian(size, 4) + QByteArray(type, 4);
    // Below 8 the header is still written whole and the filler is empty, never negative.
    out.append(QByteArray(qMax<int>(0, int(size) - 8), '\0'));
    return out;
}

// A box with a 64-bit size field (header of 16 bytes) of total length
// actual; the field itself says declared.
QByteArray largeBox(const char* type, std::uint64_t declared, int actual) {
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
    // header 4 + 4 + 8 = 16 bytes.
    QByteArray out = bigEndian(1, 4) + QByteArray(type, 4) + bigEndian(declared, 8);
    out.append(QByteArray(qMax(0, actual - 16), '\0'));
    return out;
}

struct IntactCase {
    const char* name;
    QByteArray bytes;
    bool intact;
};

// Lets GoogleTest print a failing case by name instead of dumping its bytes.
void PrintTo(const IntactCase& c, std::ostream* os) {
    *os << c.name;
}

class IntactTest : public ::testing::TestWithParam<IntactCase> {};

TEST_P(IntactTest, JudgesTheBoxes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("video.mp4");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(GetParam().bytes);
    // Closing flushes the buffered bytes; the check opens the file by path and could otherwise see
    // it short.
    out.close();
    EXPECT_EQ(Downloads::isIntact(path), GetParam().intact);
}

const QByteArray ftyp = box("ftyp", 24);
const QByteArray moov = box("moov", 40);
// The three boxes together take 24 + 40 + 100 = 164 bytes; cutting mdat to 60 leaves 124, so its
// declared size overruns the file.
const QByteArray mdat = box("mdat", 100);

// An intact file needs both moov and mdat, in either order, and boxes that end exactly at the end
// of the file; ftyp may be missing.
INSTANTIATE_TEST_SUITE_P(
    Boxes, IntactTest,
    ::testing::Values(
        IntactCase{"sixteen bytes", box("moov", 8) + box("mdat", 8), false},
        IntactCase{"one free box of 17", box("free", 17), false},
        IntactCase{"ftyp moov mdat", ftyp + moov + mdat, true},
        IntactCase{"mdat first, moov last", ftyp + mdat + moov, true},
        IntactCase{"other boxes anywhere", box("free", 12) + moov + box("uuid", 9) + mdat, true},
        IntactCase{"cut short inside mdat", ftyp + moov + mdat.left(60), false},
        IntactCase{"bytes after the last box", ftyp + moov + mdat + "xyz", false},
        IntactCase{"mdat of size 0 runs to the end",
                   ftyp + moov + bigEndian(0, 4) + "mdat" + QByteArray(500, 'x'), true},
        IntactCase{"mdat with a matching 64-bit size", ftyp + moov + largeBox("mdat", 64, 64),
                   true},
        IntactCase{"64-bit size below 8", ftyp + moov + largeBox("mdat", 7, 64), false},
        IntactCase{"64-bit size beyond the file", ftyp + moov + largeBox("mdat", 1ull << 62, 64),
                   false},
        IntactCase{"64-bit size without room for it", ftyp + moov + bigEndian(1, 4) + "mdat",
                   false},
        IntactCase{"size below 8", ftyp + moov + mdat + bigEndian(4, 4) + "free", false},
        IntactCase{"zero byte in a type", ftyp + box("mo\0v", 40) + moov + mdat, false},
        IntactCase{"non-ASCII type", ftyp + moov + box("m\xC3\xA9t", 12) + mdat, false},
        IntactCase{"blank in a type", ftyp + moov + box("ab c", 12) + mdat, true},
        IntactCase{"no moov", ftyp + mdat + box("free", 40), false},
        IntactCase{"no mdat", ftyp + moov + box("free", 100), false},
        IntactCase{"not a box sequence", QByteArray("<html><body>Not found</body></html>"), false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "no moov" becomes
        // "no_moov". Names must stay distinct after the replacement.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Intact, FilesThatCannotBeReadAreNotIntact) {
    QTemporaryDir dir;
    EXPECT_FALSE(Downloads::isIntact(dir.filePath("missing.mp4")));
    // The folder does exist, so existence alone must not pass.
    EXPECT_FALSE(Downloads::isIntact(dir.path())) << "a folder";
    EXPECT_FALSE(Downloads::isIntact(QString()));
}

} // namespace
} // namespace orvane
