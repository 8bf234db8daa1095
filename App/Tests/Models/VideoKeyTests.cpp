// Video keys: making them from engine reports, telling their forms apart,
// validating them before they name a file, and turning them into links.
#include "Models/VideoKey.h"
#include "Platform/Testing/QtPrinters.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

using namespace orvane;

namespace {

// Tables of input and expected value drive most tests here, one loop per table, with the input
// streamed so that a failing row names itself. The two strings built first sit on either side of a
// length limit: an id of 64 characters is kept in a key, one of 65 is replaced by a digest. The
// table for make feeds its results into isWellFormed as well, so both functions must agree on the
// forms a key may take. Two tests change process-wide state, the ICU default locale and an
// environment variable, around the calls they check.
const QString sixtyFour = QString(64, QLatin1Char('a'));
const QString sixtyFive = QString(65, QLatin1Char('x'));

} // namespace

// The extractor's name is lower-cased and reduced to its letters and digits, so Some-Site:Tab
// becomes somesitetab. Only a name that reduces to exactly youtube, with an 11-character id, gives
// the bare id; YouTube:Tab reduces to youtubetab and keeps its prefix.
TEST(VideoKeyMake, Cases) {
    struct Case {
        std::optional<QString> extractor;
        QString id;
        QString key;
    };
    const Case cases[] = {
        {std::nullopt, "abc", "web.abc"},
        {"!!::--", "abc", "web.abc"}, // nothing of the name survives
        {"", "abc", "web.abc"},
        {"Clipsite", "12345", "clipsite.12345"},
        {"Some-Site:Tab", "x", "somesitetab.x"},
        {"YouTube:Tab", "aBcDeFgHiJ0", "youtubetab.aBcDeFgHiJ0"},
        {"Youtube", "aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"YOUTUBE", "aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"Youtube", "aBcDeFgHiJ", "youtube.aBcDeFgHiJ"}, // not an 11-character id
        {"Generic", "aBcDeFgHiJ0", "generic.aBcDeFgHiJ0"},
        {"Site2Go", "a_b-c", "site2go.a_b-c"},
        {"Ärzte TV", "1", "ärztetv.1"}, // letters in the Unicode sense
        {"Niconico٣", "sm9", "niconico٣.sm9"},
        {std::nullopt, sixtyFour, "web." + sixtyFour},
        // Everything else is replaced by the first 6 bytes of SHA-256.
        {std::nullopt, sixtyFive, "web.9537c5fdf120"},
        {std::nullopt, "", "web.e3b0c44298fc"},
        {"Clipsite", "a/b", "clipsite.c14cddc033f6"},
        {"Clipsite", "vid:1", "clipsite.7f1b1b2bea67"},
        {"Clipsite", "a.b", "clipsite.2e7336dc8eba"},
        {"Clipsite", "two words", "clipsite.a03f1d611645"},
        {"Clipsite", "Ünïcode-id", "clipsite.2e082e010184"},
        {"Generic", "https://clips.example.net/v/4411", "generic.23946ce77eed"},
    };
    for (const Case& c : cases) {
        const QString key = VideoKey::make(c.extractor, c.id);
        EXPECT_EQ(key, c.key) << c.extractor.value_or("(none)").toStdString() << " / "
                              << c.id.toStdString();
        // Whatever the extractor and id were, the key made from them must pass the check that
        // guards file names.
        EXPECT_TRUE(VideoKey::isWellFormed(key)) << key.toStdString();
    }
}

TEST(VideoKeyMake, DoesNotDependOnTheDefaultLocale) {
    // Turkish lower-cases I to a dotless i; keys must not change with it.
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so it is kept here to be put back for the
    // tests that follow.
    const icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    // Without the Turkish default in place the next two checks would pass and prove nothing.
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(VideoKey::make(QStringLiteral("IMDB"), "tt1"), "imdb.tt1");
    EXPECT_EQ(VideoKey::siteWord(QStringLiteral("TITLE")), "title");
    icu::Locale::setDefault(saved, status);
    // Full lower-casing: the dotted capital I becomes i and a combining dot,
    // which the reduction drops.
    EXPECT_EQ(VideoKey::siteWord(QStringLiteral("\u0130STANBUL")), "istanbul");
}

// The decision rests on shape alone: 11 characters, each an ASCII letter, a digit, a hyphen or an
// underscore. Several refused rows are 11 characters long too, such as web.abcdefg with its dot
// and the row ending in a newline, so a length test is not enough.
TEST(VideoKeyForms, IsYouTube) {
    const std::pair<QString, bool> cases[] = {
        {"aBcDeFgHiJ0", true},
        {"___________", true},
        {"-----------", true},
        {"aBcDeFgHiJ", false},
        {"aBcDeFgHiJ01", false},
        {"aBcDe.gHiJ0", false},
        {"aBcDe=gHiJ0", false},
        {"web.abcdefg", false},
        {"aBcDeFgHiJ\n", false},
        {"aBcDeFgHiJé", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(VideoKey::isYouTube(text), expected) << text.toStdString();
}

// Two shapes pass: the bare 11-character id, or a lower-case site word, one dot and an id of 1 to
// 64 characters. A second dot, a slash, a backslash, a space or a control character fails the key,
// since it would change what a path built from it means.
TEST(VideoKeyForms, IsWellFormedGuardsFileNames) {
    const std::pair<QString, bool> cases[] = {
        {"aBcDeFgHiJ0", true},
        {"clipsite.12345", true},
        {"web.e3b0c44298fc", true},
        {"ärztetv.1", true},
        {"web." + sixtyFour, true},
        {"web." + sixtyFive, false},
        {"", false},
        {".", false},
        {"..", false},
        {"web.", false},
        {".abc", false},
        {"web", false},
        {"web.a.b", false},
        {"web.../x", false},
        {"../../etc/passwd", false},
        {"web./etc", false},
        {"we/b.abc", false},
        {"Web.abc", false}, // site words are lower-case
        {"we b.abc", false},
        {"web.a b", false},
        {"web.a\\b", false},
        {QString("web.a") + QChar(0) + "b", false},
        {"web.a\nb", false},
        {"aBcDeFgHiJ", false}, // 10 characters, no site word
        {"https://clips.example.net/v/4411", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(VideoKey::isWellFormed(text), expected) << text.toStdString();
}

// The site is the first non-empty part between dots, which is why ..x.y gives x. No validation
// happens here: web.a.b has a site although isWellFormed refuses it.
TEST(VideoKeyParts, Site) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"aBcDeFgHiJ0", std::nullopt},
        {"clipsite.12345", "clipsite"},
        {"web.a.b", "web"},
        {"nodot", "nodot"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..x.y", "x"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(VideoKey::site(key), expected) << key.toStdString();
}

TEST(VideoKeyLinks, SourceLinkAndThumbnail) {
    // A bare id is enough to build the link, so the page passed along is ignored.
    EXPECT_EQ(VideoKey::source("aBcDeFgHiJ0", QStringLiteral("https://ignored.example/")),
              "https://www.youtube.com/watch?v=aBcDeFgHiJ0");
    EXPECT_EQ(VideoKey::source("clipsite.1", QStringLiteral("https://clips.example.net/v/1")),
              "https://clips.example.net/v/1");
    // With no page known, the key itself is the only text left to return.
    EXPECT_EQ(VideoKey::source("clipsite.1", std::nullopt), "clipsite.1");

    // Seconds are cut, not rounded, and a time below 5 is left out: 4.99 gives no t, while 5.9
    // gives t=5. NaN compares false with every number and must land in the case without a time.
    const std::pair<std::optional<double>, QString> times[] = {
        {std::nullopt, "https://youtu.be/aBcDeFgHiJ0"},
        {4.99, "https://youtu.be/aBcDeFgHiJ0"},
        {5, "https://youtu.be/aBcDeFgHiJ0?t=5"},
        {5.9, "https://youtu.be/aBcDeFgHiJ0?t=5"},
        {61.7, "https://youtu.be/aBcDeFgHiJ0?t=61"},
        {-10, "https://youtu.be/aBcDeFgHiJ0"},
        {std::numeric_limits<double>::quiet_NaN(), "https://youtu.be/aBcDeFgHiJ0"},
    };
    for (const auto& [at, expected] : times)
        EXPECT_EQ(VideoKey::link("aBcDeFgHiJ0", std::nullopt, at), expected) << at.value_or(-1);
    // A page of another site is returned unchanged, and the 61.7 seconds are dropped.
    EXPECT_EQ(VideoKey::link("clipsite.1", QStringLiteral("https://clips.example.net/v/1"), 61.7),
              "https://clips.example.net/v/1");
    EXPECT_EQ(VideoKey::link("clipsite.1", std::nullopt, 61.7), "clipsite.1");

    EXPECT_EQ(VideoKey::thumbURL("aBcDeFgHiJ0", QStringLiteral("https://other.example/t.jpg")),
              QUrl("https://i.ytimg.com/vi/aBcDeFgHiJ0/mqdefault.jpg"));
    EXPECT_EQ(VideoKey::thumbURL("clipsite.1", QStringLiteral("https://clips.example.net/t/1.jpg")),
              QUrl("https://clips.example.net/t/1.jpg"));
    EXPECT_EQ(VideoKey::thumbURL("clipsite.1", std::nullopt), std::nullopt);
    // A null string counts as no address, the same as nullopt.
    EXPECT_EQ(VideoKey::thumbURL("clipsite.1", QString()), std::nullopt);
    // The space in the host makes the address invalid, so the result is none rather than a broken
    // QUrl.
    EXPECT_EQ(VideoKey::thumbURL("clipsite.1", QStringLiteral("http://exa mple.com/t.jpg")),
              std::nullopt);

    // A test run's stand-in for the thumbnail host.
    ::setenv("ORVANE_THUMBNAIL_BASE", "http://127.0.0.1:9/thumbnails", 1);
    // The calls above used the usual host, so the variable must be read anew on this call; the
    // result is kept before the variable is removed.
    const std::optional<QUrl> local = VideoKey::thumbURL("aBcDeFgHiJ0", std::nullopt);
    ::unsetenv("ORVANE_THUMBNAIL_BASE");
    // The base's own path stays in front: /thumbnails is followed by /vi/ and the id.
    EXPECT_EQ(local, QUrl("http://127.0.0.1:9/thumbnails/vi/aBcDeFgHiJ0/mqdefault.jpg"));
}
