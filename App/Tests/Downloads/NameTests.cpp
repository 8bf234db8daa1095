// The names of downloads and clips made from titles, and the plain wording of
// the transcoder's container complaints.
#include "Downloads/Downloads.h"
#include "Platform/Testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Builds names for downloads from a title and an id, and names for clips from a title, a label and
// a start time, and compares them with expected ones. Two limits are at play, one on characters
// and one on the UTF-8 bytes of the whole name, and the long expected names are put together with
// the two small helpers for measuring and repeating text. The last test turns to the rewording of
// transcoder errors. The functions are called on plain values, with no library or file behind
// them.
VideoMeta video(const QString& title, const QString& id = QStringLiteral("abcdefghijk")) {
    VideoMeta meta;
    meta.id = id;
    meta.title = title;
    return meta;
}

// Counts UTF-8 bytes, the unit of maxNameBytes. QString's own size counts UTF-16 units and would
// give 1 for a Chinese character that takes 3 bytes.
int bytes(const QString& text) {
    return int(text.toUtf8().size());
}

// Repeats the piece whole, so count is a number of perceived characters even where one of them is
// a surrogate pair or a longer sequence.
QString times(const QString& piece, int count) {
    QString out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(DownloadNames, FilenamesTable) {
    struct Case {
        QString title;
        QString name;
    };
    // One unwanted character becomes one blank and runs are not merged: the colon and the space
    // after "2" leave two blanks, and so does a carriage return with its line feed. Blanks at both
    // ends go, and so do leading dots, but a dot at the end stays.
    const Case cases[] = {
        {"Part 1/2: Start?", "Part 1 2  Start [abcdefghijk].mp4"},
        {"", " [abcdefghijk].mp4"},
        {"  \tpadded\t ", "padded [abcdefghijk].mp4"},
        {"a\\b%c*d|e\"f<g>h", "a b c d e f g h [abcdefghijk].mp4"},
        {"first\nsecond\r\nthird", "first second  third [abcdefghijk].mp4"},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d\u000Be\u000Cf"),
         "a b c d e f [abcdefghijk].mp4"},
        {QString("nul") + QChar(0) + "in" + QChar(0x7F) + "it" + QChar(0x1B) + "[31m",
         "nul in it [31m [abcdefghijk].mp4"},
        {".hidden", "hidden [abcdefghijk].mp4"},
        {". . .dots", "dots [abcdefghijk].mp4"},
        {"end.", "end. [abcdefghijk].mp4"},
        {QString::fromUtf16(u"\u3000wide blanks\u3000"), "wide blanks [abcdefghijk].mp4"},
        // A right-to-left override makes "evil\u202Evom.mp4" show as
        // "evilmp4.mov"; every invisible format character is a blank.
        {QString::fromUtf16(u"evil\u202Evom.mp4"), "evil vom.mp4 [abcdefghijk].mp4"},
        {QString::fromUtf16(u"a\u202Ab\u202Bc\u202Cd\u202De"), "a b c d e [abcdefghijk].mp4"},
        {QString::fromUtf16(u"a\u2066b\u2067c\u2068d\u2069e"), "a b c d e [abcdefghijk].mp4"},
        {QString::fromUtf16(u"a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff"),
         "a b c d e f [abcdefghijk].mp4"},
        {QString::fromUtf16(u"\uFEFFbom\u200F"), "bom [abcdefghijk].mp4"},
        // The joiner too, so an emoji sequence shows its parts.
        {QString::fromUtf16(u"\U0001F468\u200D\U0001F469"),
         QString::fromUtf16(u"\U0001F468 \U0001F469 [abcdefghijk].mp4")},
        // Neighbours of those ranges stay.
        {QString::fromUtf16(u"a\u200Ab\u2010c\u2065d\u206Ae\u2029"),
         QString::fromUtf16(u"a\u200Ab\u2010c\u2065d\u206Ae [abcdefghijk].mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(Downloads::filename(video(c.title)), c.name);
    }
}

TEST(DownloadNames, CharacterCapsCountWhatTheUserSees) {
    const QString suffix = " [abcdefghijk].mp4";
    // The cap is 120 characters of title: 130 are cut down to it, and exactly 120 pass unchanged.
    EXPECT_EQ(Downloads::filename(video(times("x", 130))), times("x", 120) + suffix);
    EXPECT_EQ(Downloads::filename(video(times("x", 120))), times("x", 120) + suffix);

    // An accented letter written as two code points (3 bytes) is one
    // character, never split: as many whole ones as the bytes allow.
    const QString accented = QString::fromUtf16(u"e\u0301");
    // 74 letters of 3 bytes are 222 bytes, and the 18 of the suffix make 240. One more would make
    // 243, so here the byte limit stops the title long before its 120 characters.
    EXPECT_EQ(Downloads::filename(video(times(accented, 130))), times(accented, 74) + suffix);

    // In a clip name the title may have 80 characters and the label 60. In ASCII the whole name is
    // 156 bytes, so the character caps alone decide. The start of 75 seconds is written 1.15.
    const QString clip = Downloads::clipFilename(video(times("t", 130)), times("l", 70), 75);
    EXPECT_EQ(clip,
              times("t", 80) + QString::fromUtf16(u" \u2014 ") + times("l", 60) + " (1.15).mp4");
}

TEST(DownloadNames, LongScriptsAreCutOnCharacterBoundariesWithinTheByteLimit) {
    const QString suffix = " [abcdefghijk].mp4";
    struct Case {
        const char* what;
        QString character; // one user-perceived character
    };
    const Case cases[] = {
        {"CJK", QString::fromUtf16(u"\u6F22")},                // 3 bytes
        {"emoji", QString::fromUtf16(u"\U0001F600")},          // 4 bytes
        {"flag", QString::fromUtf16(u"\U0001F1EF\U0001F1F5")}, // 8 bytes
        {"tag flag", QString::fromUtf16(u"\U0001F3F4\U000E0067\U000E0062\U000E0065"
                                        u"\U000E006E\U000E0067\U000E007F")}, // 28
        {"skin tone", QString::fromUtf16(u"\U0001F44B\U0001F3FD")},          // 8 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int each = bytes(c.character);
        const QString name = Downloads::filename(video(times(c.character, 130)));
        EXPECT_LE(bytes(name), DownloadNames::maxNameBytes);
        ASSERT_TRUE(name.endsWith(suffix));
        // The suffix is plain ASCII, so its length is the same in UTF-16 units, which chopped
        // counts, and in bytes, which the next sum counts.
        const QString title = name.chopped(suffix.size());
        // Whole characters only, as many as fit.
        const int fit = std::min(120, (DownloadNames::maxNameBytes - bytes(suffix)) / each);
        EXPECT_EQ(title, times(c.character, fit));

        // Title and label are both too long here, so both caps and the byte limit are in play at
        // once. 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the time must survive the
        // cutting whole.
        const QString clip =
            Downloads::clipFilename(video(times(c.character, 100)), times(c.character, 100), 3725);
        EXPECT_LE(bytes(clip), DownloadNames::maxNameBytes);
        EXPECT_TRUE(clip.endsWith(" (1.02.05).mp4"));
        EXPECT_TRUE(clip.toUtf8().isValidUtf8());
    }

    // Within the byte limit the title gives way first; the label keeps its
    // 60 characters (180 bytes of CJK) as long as it fits on its own.
    const QString han = QString::fromUtf16(u"\u6F22");
    const QString clip = Downloads::clipFilename(video(times(han, 80)), times(han, 60), 0);
    const QString ending = " (0.00).mp4";
    const QString separator = QString::fromUtf16(u" \u2014 ");
    // The ending takes 11 bytes and the separator 5. With a limit of 240, say, room would be 224;
    // the label's 180 leave 44 for the title, which is 14 characters of 3 bytes.
    const int room = DownloadNames::maxNameBytes - bytes(ending) - bytes(separator);
    EXPECT_EQ(clip, times(han, (room - 180) / 3) + separator + times(han, 60) + ending);

    // A name that fits is not cut at all.
    EXPECT_EQ(Downloads::filename(video(times(han, 70))), times(han, 70) + suffix);
}

TEST(DownloadNames, ClipNamesTable) {
    struct Case {
        QString title;
        QString label;
        double from;
        QString name;
    };
    const QString dash = QString::fromUtf16(u" \u2014 ");
    // Seconds are cut off and not rounded, so 59.9 gives 0.59. Minutes stand unpadded until there
    // are hours: 61 gives 1.01, but 3725 gives 1.02.05. Title and label are cleaned separately,
    // each losing its own leading dot, and when both are empty the separator still stands.
    const Case cases[] = {
        {"Talk", "Best bit", 75, "Talk" + dash + "Best bit (1.15).mp4"},
        {"Talk", "Intro", 3725, "Talk" + dash + "Intro (1.02.05).mp4"},
        {"Talk", "Start", 0, "Talk" + dash + "Start (0.00).mp4"},
        {"A: b\nc", "x/y", 59.9, "A  b c" + dash + "x y (0.59).mp4"},
        {".Talk", ".label", 61, "Talk" + dash + "label (1.01).mp4"},
        {"", "", 5, dash + " (0.05).mp4"},
        {QString::fromUtf16(u"\u2067Talk\u2069"), QString::fromUtf16(u"x\u202Egpj.4pm"), 1,
         "Talk" + dash + "x gpj.4pm (0.01).mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Downloads::clipFilename(video(c.title), c.label, c.from), c.name);
    }
}

TEST(DownloadNames, PlainWordingOfContainerComplaints) {
    const QString sentence = "this video's format can't be saved as an MP4.";
    struct Case {
        QString text;
        QString plain;
    };
    // The complaint is found anywhere in the line and in either letter case, so the prefix and the
    // codec's name make no difference. Text without it comes back as it was, the empty text
    // included.
    const Case cases[] = {
        {"[mp4 @ 0x1] Could not find tag for codec vp8 in stream #0", sentence},
        {"COULD NOT FIND TAG FOR CODEC opus", sentence},
        {"codec webvtt not currently supported in container", sentence},
        {"Connection reset by peer", "Connection reset by peer"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Downloads::plain(c.text), c.plain) << c.text.toStdString();
}

} // namespace
} // namespace orvane
