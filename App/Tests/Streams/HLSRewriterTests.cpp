// Rewriting the site's HLS master playlists: attributes, the start choice,
// absolute addresses, line ends, and serving through the resource loader.
#include "FixtureServer.h"
#include "Library/Log.h"
#include "LocaleEnvironment.h"
#include "MediaFixtures.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Testing/QtPrinters.h"
#include "Streams/HLSRewriter.h"
#include "Streams/StreamError.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using fixtures::FixtureServer;
using fixtures::MediaFixtures;
using Variant = HLSRewriter::Variant;

namespace {

// The pointer exists so that the registration runs while the program's globals are set up, before
// the tests start. GoogleTest takes ownership of the environment and deletes it, so nothing here
// may do so.
const auto* const rewriterLocale =
    ::testing::AddGlobalTestEnvironment(new testsupport::LocaleEnvironment);

// Relative addresses resolve against the directory /api/manifest/hls_variant/, and those with a
// leading slash against the host. The query belongs to the master alone and must not turn up in a
// resolved address.
const QUrl base(QStringLiteral("https://site.example/api/manifest/hls_variant/master.m3u8?x=1"));

// The worked example: AVC 360, 720 and 1080 lines and a VP9 720-line
// variant. The AVC 720 line names AVERAGE-BANDWIDTH before BANDWIDTH.
const char* const master =
    "#EXTM3U\n"
    "#EXT-X-INDEPENDENT-SEGMENTS\n"
    "\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"audio/en.m3u8\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.4d401e,mp4a.40.2\",RESOLUTION=640x360\n"
    "v360/index.m3u8\n"
    "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=9999999,BANDWIDTH=2500000,CODECS=\"avc1.4d401f,mp4a.40."
    "2\",RESOLUTION=1280x720\n"
    "v720/index.m3u8\n"
    "\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=4500000,CODECS=\"avc1.640028,mp4a.40.2\",RESOLUTION=1920x1080\n"
    "https://CDN.example/abs/v1080.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"vp09.00.31.08,mp4a.40.2\",RESOLUTION=1280x720\n"
    "/root/vp9-720.m3u8\n"
    "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=100000,URI=\"iframe/720.m3u8\",CODECS=\"avc1.4d401f\"\n";

// What the rewriter puts before the first variant: the tags that belong to no variant, in playlist
// order, without the blank lines. The I-frame tag stands last in the master and still moves up
// here, because the variants are written after the whole head.
const char* const head = "#EXTM3U\n"
                         "#EXT-X-INDEPENDENT-SEGMENTS\n"
                         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"https://"
                         "site.example/api/manifest/hls_variant/audio/en.m3u8\"\n"
                         "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=100000,URI=\"https://site.example/"
                         "api/manifest/hls_variant/iframe/720.m3u8\","
                         "CODECS=\"avc1.4d401f\"\n";
const char* const vp9at720 =
    "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"vp09.00.31.08,mp4a.40.2\",RESOLUTION=1280x720\n"
    "https://site.example/root/vp9-720.m3u8\n";
// The tag is passed on as it was. Its average of 9999999 is above the budget of 3000000 used
// below, so this variant would drop out of the start choice if the average were read as the
// bandwidth.
const char* const avcAt720 = "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=9999999,BANDWIDTH=2500000,CODECS="
                             "\"avc1.4d401f,mp4a.40.2\",RESOLUTION=1280x720\n"
                             "https://site.example/api/manifest/hls_variant/v720/index.m3u8\n";
const char* const avcAt360 =
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.4d401e,mp4a.40.2\",RESOLUTION=640x360\n"
    "https://site.example/api/manifest/hls_variant/v360/index.m3u8\n";
// The capitals in the host show that an address which is already absolute keeps its own text:
// printed from a QUrl the host would be in lower case.
const char* const avcAt1080 =
    "#EXT-X-STREAM-INF:BANDWIDTH=4500000,CODECS=\"avc1.640028,mp4a.40.2\",RESOLUTION=1920x1080\n"
    "https://CDN.example/abs/v1080.m3u8\n";

// Joins the pieces with nothing in between, so each one has to bring its own line end.
QString text(std::initializer_list<const char*> pieces) {
    QString out;
    for (const char* piece : pieces)
        out += QString::fromUtf8(piece);
    return out;
}

// Both values go into one arg call, which fills the places together. With two calls in a row, a
// percent sign and digit inside the attributes could be taken for the second place.
QString stream(const char* attributes, const char* uri) {
    return QStringLiteral("#EXT-X-STREAM-INF:%1\n%2\n")
        .arg(QLatin1String(attributes), QLatin1String(uri));
}

// Gives the order of the variants by the last part of their addresses: a line ending in
// hls_variant/a720 becomes "a720". Tags and empty lines are skipped, so head lines don't count.
QStringList uris(const HLSRewriter::Rewrite& rewrite) {
    QStringList out;
    for (const QString& line : rewrite.text.split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            out << line.section(QLatin1Char('/'), -1);
    return out;
}

} // namespace

// A name counts where an attribute begins, so BANDWIDTH is not found inside AVERAGE-BANDWIDTH, and
// case matters. Commas inside quotes don't separate: in CODECS="a,BANDWIDTH=5",BANDWIDTH=7 the
// answer is 7. The quotes and the blanks around names and values are taken off.
TEST(HLSVariant, AttributesMatchOnlyWholeNames) {
    struct Case {
        const char* line;
        const char* name;
        // No value means that the attribute is absent. An attribute with nothing after its equals
        // sign gives an empty string instead, and the two must stay apart.
        std::optional<const char*> value;
    };
    // A quote that is never closed ends at the next comma: from NAME="abc,D=1 come "abc" for NAME
    // and "1" for D, so one broken attribute doesn't swallow those behind it. A line without the
    // tag and its colon has no attributes at all.
    const std::vector<Case> cases = {
        {"#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=1,BANDWIDTH=2", "BANDWIDTH", "2"},
        {"#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=1", "BANDWIDTH", std::nullopt},
        {"#EXT-X-STREAM-INF:SUPPLEMENTAL-CODECS=\"dvh1\",CODECS=\"avc1.64,mp4a.40.2\"", "CODECS",
         "avc1.64,mp4a.40.2"},
        {"#EXT-X-MEDIA:ASSOC-LANGUAGE=\"en\",LANGUAGE=\"de\"", "LANGUAGE", "de"},
        {"#EXT-X-MEDIA:ASSOC-LANGUAGE=\"en\"", "LANGUAGE", std::nullopt},
        {"#EXT-X-STREAM-INF:CODECS=\"a,BANDWIDTH=5\",BANDWIDTH=7", "BANDWIDTH", "7"},
        {"#EXT-X-STREAM-INF:bandwidth=5", "BANDWIDTH", std::nullopt},
        {"#EXT-X-STREAM-INF:BANDWIDTH=", "BANDWIDTH", ""},
        {"#EXT-X-STREAM-INF:RESOLUTION=1280x720,FRAME-RATE=30", "FRAME-RATE", "30"},
        {"#EXT-X-STREAM-INF:NAME=\"abc,D=1", "NAME", "abc"},
        {"#EXT-X-STREAM-INF:NAME=\"abc,D=1", "D", "1"},
        {"BANDWIDTH=1", "BANDWIDTH", std::nullopt},
        // Blanks after the commas, as some writers put them.
        {"#EXT-X-STREAM-INF:PROGRAM-ID=1, BANDWIDTH=1280000, RESOLUTION=1280x720", "BANDWIDTH",
         "1280000"},
        {"#EXT-X-STREAM-INF:PROGRAM-ID=1, BANDWIDTH=1280000, RESOLUTION=1280x720", "RESOLUTION",
         "1280x720"},
        {"#EXT-X-STREAM-INF: BANDWIDTH = 7 ,CODECS=\"avc1\"", "BANDWIDTH", "7"},
        {"#EXT-X-MEDIA:TYPE=AUDIO, GROUP-ID=\"aud\", NAME=\"English, US\", URI=\"en.m3u8\"", "URI",
         "en.m3u8"},
        {"#EXT-X-MEDIA:TYPE=AUDIO, GROUP-ID=\"aud\", NAME=\"English, US\", URI=\"en.m3u8\"", "NAME",
         "English, US"},
        {"#EXT-X-MEDIA:TYPE=AUDIO, NAME= \"a, b\", URI=\"en.m3u8\"", "NAME", "a, b"},
    };
    for (const Case& c : cases) {
        const auto value = Variant::attr(QString::fromLatin1(c.line), QString::fromLatin1(c.name));
        // An expected value is a C string and has to be turned into a QString first, so the absent
        // case is compared on its own.
        if (c.value)
            EXPECT_EQ(value, QString::fromLatin1(*c.value)) << c.line << " " << c.name;
        else
            EXPECT_EQ(value, std::nullopt) << c.line << " " << c.name;
    }
}

// The label is the height, the codec's first four letters and the rate divided by 1000 without
// rounding: 2500999 reads 2500kbps. With no codec its place stays empty, which leaves two blanks
// in a row.
TEST(HLSVariant, HeightBandwidthAndLabel) {
    struct Case {
        const char* attributes;
        std::int64_t height;
        std::int64_t bandwidth;
        const char* label;
    };
    // If one side of the x is missing, the other is taken as the height: x720 gives 720 and 1280x
    // gives 1280. In 1280x72O the last character is a letter, so the height is 0. A minus sign is
    // kept in the bandwidth, but -5 divided by 1000 is 0 in the label.
    const std::vector<Case> cases = {
        {"BANDWIDTH=4500000,CODECS=\"avc1.640028,mp4a.40.2\",RESOLUTION=1920x1080", 1080, 4500000,
         "1080p avc1 4500kbps"},
        {"AVERAGE-BANDWIDTH=100,BANDWIDTH=+2500999,RESOLUTION=x720", 720, 2500999,
         "720p  2500kbps"},
        {"BANDWIDTH=-5,RESOLUTION=1280x", 1280, -5, "1280p  0kbps"},
        {"BANDWIDTH=5.5,RESOLUTION=1280x72O,CODECS=\".vp09.00\"", 0, 5, "0p vp09 0kbps"},
        // A fraction is dropped, as players read the rate; other forms are
        // no rate.
        {"BANDWIDTH=2560000.4,RESOLUTION=1280x720", 720, 2560000, "720p  2560kbps"},
        {"BANDWIDTH=2560000.", 0, 0, "0p  0kbps"},
        {"BANDWIDTH=.5", 0, 0, "0p  0kbps"},
        {"BANDWIDTH=1.5e6", 0, 0, "0p  0kbps"},
        {"BANDWIDTH=2.5.1", 0, 0, "0p  0kbps"},
        {"BANDWIDTH=64000,CODECS=\"avc3.640028,mp4a.40.2\"", 0, 64000, "0p avc3 64kbps"},
        {"RESOLUTION=abc", 0, 0, "0p  0kbps"},
        // The list has no fixed order: the label names the video codec.
        {"BANDWIDTH=1280000,CODECS=\"mp4a.40.2,avc1.64001f\",RESOLUTION=1280x720", 720, 1280000,
         "720p avc1 1280kbps"},
        {"BANDWIDTH=128000,CODECS=\"mp4a.40.2\"", 0, 128000, "0p mp4a 128kbps"},
        {"", 0, 0, "0p  0kbps"},
    };
    for (const Case& c : cases) {
        // Height, bandwidth and label are worked out from the tag; the address is a filler here.
        const Variant v{QStringLiteral("#EXT-X-STREAM-INF:") + QLatin1String(c.attributes),
                        QStringLiteral("u")};
        EXPECT_EQ(v.height(), c.height) << c.attributes;
        EXPECT_EQ(v.bandwidth(), c.bandwidth) << c.attributes;
        EXPECT_EQ(v.label(), QString::fromLatin1(c.label)) << c.attributes;
    }
}

TEST(HLSRewrite, WorkedExampleStartsOnTheVariantsThatFitTheBudget) {
    const auto withVP9 = HLSRewriter::rewrite(QString::fromLatin1(master), base, 3000000, true);
    EXPECT_EQ(withVP9.text, text({head, vp9at720, avcAt720, avcAt360, avcAt1080}));
    EXPECT_EQ(withVP9.label, QStringLiteral("720p vp09 2000kbps | 720p avc1 2500kbps"));

    // The last argument changes which pick leads and nothing else: without VP9 the same two
    // variants swap places, in the text and in the label alike.
    const auto withoutVP9 = HLSRewriter::rewrite(QString::fromLatin1(master), base, 3000000, false);
    EXPECT_EQ(withoutVP9.text, text({head, avcAt720, vp9at720, avcAt360, avcAt1080}));
    EXPECT_EQ(withoutVP9.label, QStringLiteral("720p avc1 2500kbps | 720p vp09 2000kbps"));

    // The same playlist with CRLF line ends, and with blank lines between a
    // tag and its address, reads the same.
    QString crlf = QString::fromLatin1(master);
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // The result equals the one from plain line feeds, so carriage returns of the source don't
    // reach a rewritten master.
    EXPECT_EQ(HLSRewriter::rewrite(crlf, base, 3000000, true).text, withVP9.text);
    QString spaced = QString::fromLatin1(master);
    // One of the added lines holds two blanks. It must count as empty, or it would be taken for
    // the address of the 360 variant.
    spaced.replace(QLatin1String("RESOLUTION=640x360\n"),
                   QLatin1String("RESOLUTION=640x360\n\n  \n"));
    EXPECT_EQ(HLSRewriter::rewrite(spaced, base, 3000000, true).text, withVP9.text);
    QString mixed = QString::fromLatin1(master);
    // The Unicode line separator stands in for the line feed here and must leave no trace in the
    // address before it.
    mixed.replace(QLatin1String("v720/index.m3u8\n"),
                  QString(QStringLiteral("v720/index.m3u8")) + QChar(0x2028));
    EXPECT_EQ(HLSRewriter::rewrite(mixed, base, 3000000, true).text, withVP9.text);
}

// The cap comes from the H.264 variants of up to 1080 lines: the tallest within the budget, or the
// lightest if none fits. Each video codec then gets one pick, at the greatest height within the
// cap or, if all are above it, at the smallest. At equal height standard range goes first, then
// the higher bandwidth, then the earlier entry. Picks lead the playlist and the rest keep their
// order.
TEST(HLSRewrite, HeightCapAndPicks) {
    struct Case {
        const char* what;
        QString playlist;
        // In bits per second, like the BANDWIDTH it is compared with.
        std::int64_t budget;
        QStringList order;
        // One part for each pick, in the order the picks are written; empty if no variant names a
        // known video codec.
        const char* label;
    };
    // The two 720 entries differ in their address alone, so a tie between them can be settled by
    // position only.
    const QString avc =
        QStringLiteral("#EXTM3U\n") +
        stream("BANDWIDTH=800000,CODECS=\"avc1.4d401e\",RESOLUTION=640x360", "a360") +
        stream("BANDWIDTH=2500000,CODECS=\"avc1.4d401f\",RESOLUTION=1280x720", "a720") +
        stream("BANDWIDTH=2500000,CODECS=\"avc1.4d401f\",RESOLUTION=1280x720", "a720b");
    // Two cases traced. A budget of 100 is below the lightest H.264 variant, so a360 with its
    // 800000 sets the cap at 360, and VP9 is held to v360 although v720 asks for just as little.
    // With H.264 at 1440 lines only, the cap falls back to 720: a1440 is still the H.264 pick, as
    // there is no lower one, while VP9 gets v720b, whose 2100000 beats the 2000000 of v720, and
    // v1080 stays behind.
    const std::vector<Case> cases = {
        {"below every AVC bandwidth: the lightest sets the cap",
         avc + stream("BANDWIDTH=1,CODECS=\"vp09\",RESOLUTION=1x720", "v720") +
             stream("BANDWIDTH=1,CODECS=\"vp09\",RESOLUTION=1x360", "v360"),
         100,
         {"a360", "v360", "a720", "a720b", "v720"},
         "360p avc1 800kbps | 360p vp09 0kbps"},
        {"equal bandwidths: the earlier wins",
         avc,
         3000000,
         {"a720", "a360", "a720b"},
         "720p avc1 2500kbps"},
        {"no AVC up to 1080 lines: the cap is 720",
         QStringLiteral("#EXTM3U\n") +
             stream("BANDWIDTH=9000000,CODECS=\"avc1.64\",RESOLUTION=1x1440", "a1440") +
             stream("BANDWIDTH=3000000,CODECS=\"vp09\",RESOLUTION=1x1080", "v1080") +
             stream("BANDWIDTH=2000000,CODECS=\"vp09\",RESOLUTION=1x720", "v720") +
             stream("BANDWIDTH=2100000,CODECS=\"vp09\",RESOLUTION=1x720", "v720b"),
         50000000,
         {"a1440", "v720b", "v1080", "v720"},
         "1440p avc1 9000kbps | 720p vp09 2100kbps"},
        {"all above the cap: picked at the smallest height",
         avc + stream("BANDWIDTH=5,CODECS=\"av01\",RESOLUTION=1x2160", "x2160") +
             stream("BANDWIDTH=4,CODECS=\"av01\",RESOLUTION=1x1440", "x1440") +
             stream("BANDWIDTH=3,CODECS=\"hvc1\",RESOLUTION=1x1080", "h1080"),
         900000,
         {"a360", "x1440", "h1080", "a720", "a720b", "x2160"},
         "360p avc1 800kbps | 1440p av01 0kbps | 1080p hvc1 0kbps"},
        {"no known codec: playlist order, empty label",
         QStringLiteral("#EXTM3U\n") + stream("BANDWIDTH=1,CODECS=\"mp4a.40.2\"", "audio-only") +
             stream("BANDWIDTH=2", "no-codecs"),
         3000000,
         {"audio-only", "no-codecs"},
         ""},
        {"a repeat of a pick's whole entry is dropped",
         avc + stream("BANDWIDTH=2500000,CODECS=\"avc1.4d401f\",RESOLUTION=1280x720", "a720"),
         3000000,
         {"a720", "a360", "a720b"},
         "720p avc1 2500kbps"},
        {"an entry that shares a pick's address with other attributes stays",
         avc + stream("BANDWIDTH=2600000,CODECS=\"avc1.4d401f\",RESOLUTION=1280x720", "a720"),
         3000000,
         {"a720", "a360", "a720", "a720b"},
         "720p avc1 2600kbps"},
        {"avc3 is H.264: it sets the cap and is the H.264 pick",
         QStringLiteral("#EXTM3U\n") +
             stream("BANDWIDTH=800000,CODECS=\"avc3.4d401e\",RESOLUTION=640x360", "c360") +
             stream("BANDWIDTH=2500000,CODECS=\"avc3.4d401f\",RESOLUTION=1280x720", "c720") +
             stream("BANDWIDTH=2000000,CODECS=\"vp09\",RESOLUTION=1x720", "v720") +
             stream("BANDWIDTH=4000000,CODECS=\"vp09\",RESOLUTION=1x1080", "v1080"),
         3000000,
         {"c720", "v720", "c360", "v1080"},
         "720p avc3 2500kbps | 720p vp09 2000kbps"},
        {"standard range before PQ and HLG at the same height",
         QStringLiteral("#EXTM3U\n") +
             stream("BANDWIDTH=5000000,CODECS=\"avc1.640028\",RESOLUTION=1x720,VIDEO-RANGE=PQ",
                    "pq720") +
             stream("BANDWIDTH=4000000,CODECS=\"avc1.640028\",RESOLUTION=1x720,VIDEO-RANGE=HLG",
                    "hlg720") +
             stream("BANDWIDTH=2000000,CODECS=\"avc1.640028\",RESOLUTION=1x720,VIDEO-RANGE=SDR",
                    "sdr720") +
             stream("BANDWIDTH=2100000,CODECS=\"avc1.640028\",RESOLUTION=1x720", "plain720") +
             stream("BANDWIDTH=9000000,CODECS=\"hvc1.2.4.L123.B0\",RESOLUTION=1x720,"
                    "VIDEO-RANGE=PQ",
                    "hdr-only"),
         10000000,
         {"plain720", "hdr-only", "pq720", "hlg720", "sdr720"},
         "720p avc1 2100kbps | 720p hvc1 9000kbps"},
        {"one video address with two audio groups: two variants",
         QStringLiteral("#EXTM3U\n") +
             stream("BANDWIDTH=800000,CODECS=\"avc1.4d401e,mp4a.40.2\",RESOLUTION=640x360,"
                    "AUDIO=\"en\"",
                    "v360.m3u8") +
             stream("BANDWIDTH=800000,CODECS=\"avc1.4d401e,mp4a.40.2\",RESOLUTION=640x360,"
                    "AUDIO=\"de\"",
                    "v360.m3u8"),
         3000000,
         {"v360.m3u8", "v360.m3u8"},
         "360p avc1 800kbps"},
    };
    for (const Case& c : cases) {
        // The last argument is false throughout, so in each case that has an H.264 pick it comes
        // first.
        const auto rewritten = HLSRewriter::rewrite(c.playlist, base, c.budget, false);
        EXPECT_EQ(uris(rewritten), c.order) << c.what;
        EXPECT_EQ(rewritten.label, QString::fromUtf8(c.label)) << c.what;
    }
}

// The addresses show each kind of resolution: subs/en.m3u8 goes below the playlist's directory,
// ../data.json one level up, and full addresses stay as they are, plain http included. X-OTHER-URI
// is a different attribute that merely ends in URI, so its value is not touched.
TEST(HLSRewrite, HeadLinesStayInOrderAndAddressesBecomeAbsolute) {
    const QString playlist = QStringLiteral(
        "#EXTM3U\n\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,URI=\"subs/en.m3u8\",NAME=\"x\",X-OTHER-URI=\"keep.m3u8\"\n"
        "#EXT-X-SESSION-DATA:DATA-ID=\"a\",URI=\"../data.json\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://other.example/a.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1\",RESOLUTION=1x360\n"
        "http://plain.example/v.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2,CODECS=\"avc1\",RESOLUTION=1x360");
    const auto rewritten = HLSRewriter::rewrite(playlist, base, 3000000, false);
    EXPECT_EQ(
        rewritten.text,
        QStringLiteral(
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,URI=\"https://site.example/api/manifest/hls_variant/subs/"
            "en.m3u8\",NAME=\"x\",X-OTHER-URI=\"keep.m3u8\"\n"
            "#EXT-X-SESSION-DATA:DATA-ID=\"a\",URI=\"https://site.example/api/manifest/"
            "data.json\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"https://other.example/a.m3u8\"\n"
            // a variant tag on the last line has no address: a head line
            "#EXT-X-STREAM-INF:BANDWIDTH=2,CODECS=\"avc1\",RESOLUTION=1x360\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1\",RESOLUTION=1x360\n"
            "http://plain.example/v.m3u8\n"));
    // A bandwidth of 1 is still a rate and gets the variant picked; divided by 1000 it reads 0.
    EXPECT_EQ(rewritten.label, QStringLiteral("360p avc1 0kbps"));
}

// The list is split at its commas, blanks are taken off, and the part before the first dot of each
// entry is compared. That is why mp4a.avc1 does not count as H.264 although the letters occur in
// it.
TEST(HLSVariant, CodecsAreJudgedEntryByEntry) {
    struct Case {
        const char* codecs;
        const char* fourCC;
        bool listed;
    };
    for (const Case& c : std::vector<Case>{
             {"avc1.64001f,mp4a.40.2", "avc1", true},
             {"mp4a.40.2,avc1.64001f", "avc1", true},
             {"mp4a.40.2, avc1.64001f", "avc1", true},
             {"mp4a.40.2,vp09.00.51.08", "avc1", false},
             {"mp4a.avc1", "avc1", false},
             {"", "avc1", false},
         })
        EXPECT_EQ(Variant::listsCodec(QString::fromLatin1(c.codecs), QLatin1String(c.fourCC)),
                  c.listed)
            << c.codecs;

    // The height cap and the start picks see an H.264 variant that names
    // its sound first.
    const QString playlist = text({
        "#EXTM3U\n",
        "#EXT-X-STREAM-INF:BANDWIDTH=9000000,CODECS=\"mp4a.40.2,vp09.00.51.08\",RESOLUTION="
        "3840x2160\nvp9-2160.m3u8\n",
        "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"mp4a.40.2,vp09.00.31.08\",RESOLUTION="
        "1280x720\nvp9-720.m3u8\n",
        "#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS=\"mp4a.40.2,avc1.64001f\",RESOLUTION="
        "1280x720\navc-720.m3u8\n",
    });
    // The H.264 variant stands last and names its sound first. Read by the first entry alone it
    // would have no known codec, would not be picked and could not lead. With it found, VP9 is
    // picked at 720 lines, and the 2160 variant moves to the end.
    const auto rewritten = HLSRewriter::rewrite(playlist, base, 3000000, false);
    EXPECT_EQ(uris(rewritten), (QStringList{"avc-720.m3u8", "vp9-720.m3u8", "vp9-2160.m3u8"}));
    EXPECT_EQ(rewritten.label, QStringLiteral("720p avc1 1280kbps | 720p vp09 2000kbps"));

    // A variant that lists two video codecs is picked for the first only.
    const QString both =
        text({"#EXTM3U\n", "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"vp09.00.40.08,avc1.64001f\","
                           "RESOLUTION=1x720\nboth.m3u8\n"});
    // Without that rule the one entry would be the pick for VP9 and for H.264, and would be named
    // twice in the label and could be written twice.
    const auto once = HLSRewriter::rewrite(both, base, 3000000, false);
    EXPECT_EQ(uris(once), QStringList{"both.m3u8"});
    EXPECT_EQ(once.label, QStringLiteral("720p vp09 0kbps"));
}

// Between a variant tag and its address there may be blank lines, comments
// and tags of other kinds; a second variant tag before any address ends the
// first without one.
TEST(HLSRewrite, TheAddressIsTheFirstLineThatIsNoTag) {
    // The 720 tag is the one without an address. The comment and the unknown tag stand between the
    // first variant tag and its address, and must neither be taken for the address nor end the
    // search for it.
    const QString playlist = QStringLiteral(
        "#EXTM3U\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.4d401e\",RESOLUTION=640x360\n"
        "# the small one\n"
        "#EXT-X-UNKNOWN-TAG:X=1\n"
        "\n"
        "v360.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2500000,CODECS=\"avc1.4d401f\",RESOLUTION=1280x720\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=4500000,CODECS=\"avc1.640028\",RESOLUTION=1920x1080\n"
        "v1080.m3u8\n");
    // Addresses come out of this call already resolved against the base.
    const std::vector<Variant> found = HLSRewriter::variants(playlist, base);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].height(), 360);
    EXPECT_EQ(found[0].uri, base.resolved(QUrl(QStringLiteral("v360.m3u8"))).toString());
    // Had the 720 tag taken the address below it, this height would be 720 with the address of the
    // 1080 variant.
    EXPECT_EQ(found[1].height(), 1080);
    EXPECT_EQ(found[1].uri, base.resolved(QUrl(QStringLiteral("v1080.m3u8"))).toString());

    // The comment and the unknown tag move up into the head. From there they can no longer stand
    // between a tag and its address.
    const auto rewritten = HLSRewriter::rewrite(playlist, base, 3000000, false);
    EXPECT_EQ(uris(rewritten), (QStringList{"v360.m3u8", "v1080.m3u8"}));
    // The tag left without an address goes: it would take the next one here.
    EXPECT_EQ(rewritten.text, QStringLiteral("#EXTM3U\n# the small one\n#EXT-X-UNKNOWN-TAG:X=1\n") +
                                  found[0].tag + QLatin1Char('\n') + found[0].uri +
                                  QLatin1Char('\n') + found[1].tag + QLatin1Char('\n') +
                                  found[1].uri + QLatin1Char('\n'));
}

// A browser reads such addresses from a page with the characters a strict
// parser refuses percent-encoded; so does the rewriter.
TEST(HLSRewrite, AddressesAStrictParserRefusesAreEncoded) {
    struct Case {
        const char* address;
        const char* absolute;
    };
    // A percent sign is encoded only if two hex digits don't follow it: in v%5.m3u8 the next two
    // are "5." and it becomes %25, while v%20ok.m3u8 stays and is not encoded twice. Blanks around
    // the address are cut off first, and those inside become %20. The query gets the same
    // treatment as the path.
    const std::vector<Case> cases = {
        {"v|1.m3u8", "https://site.example/api/manifest/hls_variant/v%7C1.m3u8"},
        {"v 2.m3u8", "https://site.example/api/manifest/hls_variant/v%202.m3u8"},
        {"v{3}.m3u8", "https://site.example/api/manifest/hls_variant/v%7B3%7D.m3u8"},
        {"v^4.m3u8", "https://site.example/api/manifest/hls_variant/v%5E4.m3u8"},
        {"v%5.m3u8", "https://site.example/api/manifest/hls_variant/v%255.m3u8"},
        {"v%20ok.m3u8", "https://site.example/api/manifest/hls_variant/v%20ok.m3u8"},
        {" /v6.m3u8 ", "https://site.example/v6.m3u8"},
        {"https://cdn.example/a b|c.m3u8?x={y}", "https://cdn.example/a%20b%7Cc.m3u8?x=%7By%7D"},
    };
    for (const Case& c : cases) {
        // There is no CODECS attribute, so the variant is nobody's pick. It is written with the
        // rest, and as the sole variant its address ends the text, which the check of the
        // rewritten playlist relies on.
        const QString playlist =
            QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x360\n") +
            QString::fromLatin1(c.address) + QLatin1Char('\n');
        const std::vector<Variant> found = HLSRewriter::variants(playlist, base);
        ASSERT_EQ(found.size(), 1u) << c.address;
        EXPECT_EQ(found[0].uri, QString::fromLatin1(c.absolute)) << c.address;
        EXPECT_TRUE(HLSRewriter::rewrite(playlist, base, 3000000, false)
                        .text.endsWith(QString::fromLatin1(c.absolute) + QLatin1Char('\n')))
            << c.address;
    }

    // One that no encoding makes a web address is left out, with a word.
    const QString broken = QStringLiteral(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x360\nhttp://[::1/v.m3u8\n");
    EXPECT_TRUE(HLSRewriter::variants(broken, base).empty());
    // Reads the newest log line, so nothing else that writes to the log may come between the call
    // above and this check.
    EXPECT_TRUE(Log::tail().back().contains(
        QStringLiteral("HLS variant left out, not a web address: http://[::1/v.m3u8")));
}

// Without variants there is nothing to sort, so the playlist keeps its shape: carriage returns,
// the blank line and the missing line end after the last tag all stay. A rewritten master loses
// its blank lines and gets plain line feeds.
TEST(HLSRewrite, APlaylistWithoutVariantsKeepsItsLinesWithAbsoluteAddresses) {
    const QString media = QStringLiteral(
        "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n#EXT-X-MAP:URI=\"init.mp4\"\r\n\r\n"
        "#EXTINF:2.0,\r\nseg-000.ts\r\n#EXTINF:2.0,\r\nhttps://cdn.example/seg-001.ts\r\n"
        "#EXT-X-ENDLIST");
    // This label is a fixed text, unlike the empty one of a master whose variants have no known
    // codec.
    const auto rewritten = HLSRewriter::rewrite(media, base, 3000000, false);
    EXPECT_EQ(rewritten.label, QStringLiteral("no variants"));
    EXPECT_EQ(
        rewritten.text,
        QStringLiteral(
            "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n"
            "#EXT-X-MAP:URI=\"https://site.example/api/manifest/hls_variant/init.mp4\"\r\n\r\n"
            "#EXTINF:2.0,\r\nhttps://site.example/api/manifest/hls_variant/seg-000.ts\r\n"
            "#EXTINF:2.0,\r\nhttps://cdn.example/seg-001.ts\r\n#EXT-X-ENDLIST"));

    // One with absolute addresses only is served byte for byte.
    const QString absolute = QStringLiteral("#EXTM3U\n\n#EXTINF:2.0,\nhttps://cdn.example/a.ts\n");
    EXPECT_EQ(HLSRewriter::rewrite(absolute, base, 3000000, false).text, absolute);
}

TEST(HLSRewrite, OnlyWebAddressesReachThePlayer) {
    struct Case {
        const char* what;
        const char* playlist;
        const char* rewritten;
    };
    // In the media playlist the refused first segment takes its EXTINF and its BYTERANGE along;
    // left behind, they would apply to seg-1.ts. Key tags with METHOD=NONE are different and lose
    // just the URI attribute. Dropping the line would leave the AES-128 key in force, and the
    // player would try to decrypt seg-1.ts, which is not encrypted.
    const std::vector<Case> cases = {
        {"a master playlist",
         "#EXTM3U\n"
         "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"data:text/plain;base64,AAAA\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"file:///etc/passwd\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"de\",URI=\"audio/de.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=a uri=file:///x\n"
         "#EXT-X-MEDIA:TYPE=SUBTITLES,X-OTHER-URI=\"file:///keep\",URI=\"https://s.example/s\"\n"
         "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"data:,x\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1\",RESOLUTION=1x360\n"
         "file:///dev/zero\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=2,CODECS=\"avc1\",RESOLUTION=1x360\n"
         "data:application/vnd.apple.mpegurl,%23EXTM3U\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=3,CODECS=\"avc1\",RESOLUTION=1x360\n"
         "ftp://site.example/v.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=4,CODECS=\"avc1\",RESOLUTION=1x360\n"
         "v.m3u8\n"
         "file:///etc/shadow\n",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"de\",URI=\"https://site.example/api/"
         "manifest/hls_variant/audio/de.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=SUBTITLES,X-OTHER-URI=\"file:///keep\",URI=\"https://s.example/s\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=4,CODECS=\"avc1\",RESOLUTION=1x360\n"
         "https://site.example/api/manifest/hls_variant/v.m3u8\n"},
        {"key tags that end the encryption stay, with no address",
         "#EXTM3U\n"
         "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n"
         "#EXTINF:2.0,\nseg-0.ts\n"
         "#EXT-X-KEY:METHOD=NONE\n"
         "#EXTINF:2.0,\nseg-1.ts\n"
         "#EXT-X-KEY:METHOD=NONE,URI=\"\"\n"
         "#EXTINF:2.0,\nseg-2.ts\n"
         "#EXT-X-KEY:METHOD=NONE,URI=\"file:///etc/passwd\"\n"
         "#EXTINF:2.0,\nseg-3.ts\n",
         "#EXTM3U\n"
         "#EXT-X-KEY:METHOD=AES-128,URI=\"https://site.example/api/manifest/hls_variant/key.bin\"\n"
         "#EXTINF:2.0,\nhttps://site.example/api/manifest/hls_variant/seg-0.ts\n"
         "#EXT-X-KEY:METHOD=NONE\n"
         "#EXTINF:2.0,\nhttps://site.example/api/manifest/hls_variant/seg-1.ts\n"
         "#EXT-X-KEY:METHOD=NONE\n"
         "#EXTINF:2.0,\nhttps://site.example/api/manifest/hls_variant/seg-2.ts\n"
         "#EXT-X-KEY:METHOD=NONE\n"
         "#EXTINF:2.0,\nhttps://site.example/api/manifest/hls_variant/seg-3.ts\n"},
        {"a master's session key of METHOD=NONE stays too",
         "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=NONE,URI=\"\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=4,CODECS=\"avc1\",RESOLUTION=1x360\nv.m3u8\n",
         "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=NONE\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=4,CODECS=\"avc1\",RESOLUTION=1x360\n"
         "https://site.example/api/manifest/hls_variant/v.m3u8\n"},
        {"a media playlist",
         "#EXTM3U\n"
         "#EXT-X-MAP:URI=\"file:///etc/passwd\"\n"
         "#EXT-X-KEY:METHOD=AES-128,URI=\"data:text/plain;base64,AAAA\"\n"
         "#EXTINF:2.0,\n"
         "#EXT-X-BYTERANGE:100@0\n"
         "file:///etc/passwd\n"
         "#EXTINF:3.0,\n"
         "seg-1.ts\n"
         "#EXTINF:4.0,\n"
         "data:video/mp2t;base64,AAAA\n"
         "#EXT-X-ENDLIST\n",
         "#EXTM3U\n"
         "#EXTINF:3.0,\n"
         "https://site.example/api/manifest/hls_variant/seg-1.ts\n"
         "#EXT-X-ENDLIST\n"},
    };
    for (const Case& c : cases) {
        const QString playlist = QString::fromUtf8(c.playlist);
        EXPECT_EQ(HLSRewriter::rewrite(playlist, base, 3000000, false).text,
                  QString::fromUtf8(c.rewritten))
            << c.what;
        // The download manager reads the same variants.
        for (const Variant& variant : HLSRewriter::variants(playlist, base))
            EXPECT_TRUE(variant.uri.startsWith(QLatin1String("https://"))) << c.what;
    }
    // The loop above also passes on an empty list. This count shows that of the four variants in
    // the master the web address is still found and the file, data and ftp ones are not.
    EXPECT_EQ(HLSRewriter::variants(QString::fromUtf8(cases[0].playlist), base).size(), 1u);
}

// Runs the rewriter behind a real loader: a test registers a source, asks the loader for it over
// HTTP, and the rewriter fetches the playlist from the local fixture server. The server is shared
// by the tests of this class, while each test gets its own loader and rewriter.
class HLSRewriterServingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<FixtureServer>(MediaFixtures::get().dir());
    }
    static void TearDownTestSuite() { server_.reset(); }
    // The server outlives the single test, so what one test left in it has to go before the next
    // one counts its requests.
    void SetUp() override {
        server_->reset();
        loader_.clearAccessLog();
    }

    // Builds the full address while the server runs, as its port is not fixed in the tests.
    static QUrl fixture(const std::string& path) {
        return QUrl(QString::fromStdString(server_->url(path)));
    }
    // Turns an address of the rewriter's own scheme into the one the loader serves over HTTP and
    // fetches that, the way a player would.
    HttpResponse get(const QString& custom) {
        HttpRequest request;
        request.url = loader_.playerURL(custom);
        return Http::fetch(request);
    }

    static inline std::unique_ptr<FixtureServer> server_;
    // Must stay above rewriter_: members are built in the order they are declared, and create is
    // given this loader. Swapped, it would get one that doesn't exist yet.
    ResourceLoader loader_;
    // No codec decodes in hardware here, so H.264 leads. The budget is handed over as a function,
    // not as a number.
    std::shared_ptr<HLSRewriter> rewriter_ =
        HLSRewriter::create(loader_, {.hardwareDecode = noHardwareDecode, .startBudget = [] {
                                          return 3000000;
                                      }});
};

TEST_F(HLSRewriterServingTest, ServesTheRewrittenMasterOfARegisteredSource) {
    // The %2F in the query is there to be kept: decoded to a slash on the way, it would ask the
    // site for something else.
    const QUrl source = fixture("/hls/master.m3u8?sig=a%2Fb&x=1");
    const LoaderAsset asset = rewriter_->asset(source);
    // The source travels percent-encoded in the u item. The comparison stops right before the
    // port.
    EXPECT_TRUE(asset.url.startsWith(
        QLatin1String("orvane-hls://youtube/master.m3u8?u=http%3A%2F%2F127.0.0.1%3A")))
        << asset.url.toStdString();
    // Registering a source makes no choice yet; that happens when the playlist is served.
    EXPECT_EQ(rewriter_->lastChoice(), std::nullopt);

    HttpRequest request;
    request.url = asset.playerURL;
    const HttpResponse response = Http::fetch(request);
    ASSERT_EQ(response.status, 200) << response.body.toStdString();
    EXPECT_EQ(response.header("content-type"), ResourceLoader::playlistContentType);
    const QString prefix = QString::fromStdString(server_->url("/hls/"));
    // The base is empty, so a relative address would stay relative and be left out. Finding both
    // variants proves that they were absolute in the answer.
    EXPECT_EQ(HLSRewriter::variants(QString::fromUtf8(response.body), QUrl()).size(), 2u);
    EXPECT_TRUE(
        response.body.contains((prefix + QStringLiteral("video-180/index.m3u8\n")).toUtf8()));
    EXPECT_TRUE(response.body.contains(
        (QStringLiteral("URI=\"") + prefix + QStringLiteral("audio-en/index.m3u8\"")).toUtf8()));
    EXPECT_EQ(rewriter_->lastChoice(), QStringLiteral("180p avc1 400kbps"));
    // The first field of the log line is cut off and the rest compared. The budget is given in
    // thousands: 3000000 reads 3000 kbps.
    EXPECT_EQ(Log::tail().back().section(QLatin1Char(' '), 1),
              QStringLiteral("HLS start variant 180p avc1 400kbps (budget 3000 kbps)"));

    // The source was asked for as registered, query and all.
    const auto fetched = server_->requestsTo("/hls/master.m3u8");
    // One request by the player leads to one fetch, and registering the source made none of its
    // own.
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].query, "sig=a%2Fb&x=1");
}

// Whatever is wrong with the site's answer, the player gets a 502 and no part of the body. A 206
// is refused even though its body begins like a playlist.
TEST_F(HLSRewriterServingTest, BadAnswersOfTheSiteFailTheRequest) {
    // The dot after \xfe also ends the hex escape in the literal; a hex digit in its place would
    // be read as part of it.
    const std::vector<std::pair<const char*, fixtures::Route>> answers = {
        {"status 206", {.path = "/m.m3u8", .body = "#EXTM3U\n", .status = 206}},
        {"status 404", {.path = "/m.m3u8", .body = "#EXTM3U\n", .status = 404}},
        {"white space first", {.path = "/m.m3u8", .body = " #EXTM3U\n"}},
        {"not UTF-8",
         {.path = "/m.m3u8", .body = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n\xff\xfe.m3u8\n"}},
        {"not a playlist", {.path = "/m.m3u8", .body = "<html>"}},
    };
    // Registered once for all the answers, so a failed request must not undo the registration.
    const LoaderAsset asset = rewriter_->asset(fixture("/m.m3u8"));
    for (const auto& [what, route] : answers) {
        // The answers share one path, so the previous route has to go before the next is added.
        server_->clearRoutes();
        server_->addRoute(route);
        EXPECT_EQ(get(asset.url).status, 502) << what;
    }
    server_->addFault({.path = "/m.m3u8", .count = 1, .drop = true});
    EXPECT_EQ(get(asset.url).status, 502) << "transport error";
    // A request that failed leaves no start choice behind.
    EXPECT_EQ(rewriter_->lastChoice(), std::nullopt);
}

TEST_F(HLSRewriterServingTest, OnlyRegisteredWebSourcesAreFetched) {
    const QUrl registered = fixture("/hls/master.m3u8");
    // The call is made for its effect of registering the source; the addresses it returns are
    // built by hand below.
    rewriter_->asset(registered);
    const QString u = QString::fromLatin1(QUrl::toPercentEncoding(registered.toString()));
    // The server does have this playlist, so the 404 below means that the source was refused and
    // not that a file is missing.
    const QString other = QString::fromLatin1(
        QUrl::toPercentEncoding(QString::fromStdString(server_->url("/hls/video-90/index.m3u8"))));
    struct Case {
        const char* what;
        QString url;
        int status;
    };
    const std::vector<Case> cases = {
        {"the registered source", QStringLiteral("orvane-hls://youtube/master.m3u8?u=") + u, 200},
        {"the first of two u items counts",
         QStringLiteral("orvane-hls://h/p?a=1&u=") + u + QStringLiteral("&u=") + other, 200},
        {"an unregistered first u",
         QStringLiteral("orvane-hls://h/p?u=") + other + QStringLiteral("&u=") + u, 404},
        {"an unregistered source", QStringLiteral("orvane-hls://youtube/master.m3u8?u=") + other,
         404},
        {"a file address",
         QStringLiteral("orvane-hls://youtube/master.m3u8?u=file%3A%2F%2F%2Fetc%2Fpasswd"), 404},
        {"no query", QStringLiteral("orvane-hls://youtube/master.m3u8"), 404},
        {"u without a value", QStringLiteral("orvane-hls://youtube/master.m3u8?u"), 404},
        {"an empty u", QStringLiteral("orvane-hls://youtube/master.m3u8?u="), 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get(c.url).status, c.status) << c.what;
    // Two of the cases expect 200, and each fetched the source once. The refused ones caused no
    // request to the server at all.
    EXPECT_EQ(server_->requestsTo("/hls/master.m3u8").size(), 2u);
    EXPECT_TRUE(server_->requestsTo("/hls/video-90/index.m3u8").empty());

    // These fail at registration already, with an exception, so they never get an address the
    // player could ask for. A relative address is refused because there is no base to resolve it
    // against.
    for (const char* bad :
         {"file:///etc/passwd", "ftp://127.0.0.1/x.m3u8", "relative/master.m3u8"}) {
        try {
            rewriter_->asset(QUrl(QString::fromLatin1(bad)));
            // Reached only if the address was accepted.
            ADD_FAILURE() << bad;
        } catch (const StreamError& error) {
            EXPECT_EQ(error.kind(), StreamError::Kind::badURL) << bad;
        }
    }
}

// The machine's hardware-decode answer, as the rewriter is given it, decides
// which codec leads the master it serves.
TEST_F(HLSRewriterServingTest, TheHardwareDecodeAnswerChoosesTheLeadingCodec) {
    server_->addRoute({.path = "/vp9/master.m3u8", .body = master});
    struct Case {
        const char* what;
        // Asked with a codec's four-letter name, such as "vp09".
        HardwareDecodeQuery answer;
        const char* label;
    };
    // The master has no AV1 variant, so a machine that decodes AV1 alone gets the same order as
    // one without any hardware decoding.
    const Case cases[] = {
        {"VP9 in hardware", [](std::string_view codec) { return codec == "vp09"; },
         "720p vp09 2000kbps | 720p avc1 2500kbps"},
        {"AV1 alone in hardware", [](std::string_view codec) { return codec == "av01"; },
         "720p avc1 2500kbps | 720p vp09 2000kbps"},
        {"no hardware decoding", noHardwareDecode, "720p avc1 2500kbps | 720p vp09 2000kbps"},
    };
    for (const Case& c : cases) {
        // A loader and a rewriter of its own for each case, so that lastChoice can't still hold
        // the answer of the case before.
        ResourceLoader loader;
        const auto rewriter = HLSRewriter::create(
            loader, {.hardwareDecode = c.answer, .startBudget = [] { return 3000000; }});
        HttpRequest request;
        request.url = rewriter->asset(fixture("/vp9/master.m3u8")).playerURL;
        const HttpResponse response = Http::fetch(request);
        ASSERT_EQ(response.status, 200) << c.what;
        EXPECT_EQ(rewriter->lastChoice(), QString::fromLatin1(c.label)) << c.what;
        const QStringList variants = QString::fromUtf8(response.body).split(QLatin1Char('\n'));
        // The I-frame tag in the head doesn't match, as its name goes on differently after
        // #EXT-X-, so the first hit is the leading variant.
        const auto firstVariant = std::find_if(variants.begin(), variants.end(), [](const QString& l) {
            return l.startsWith(QLatin1String("#EXT-X-STREAM-INF:"));
        });
        ASSERT_NE(firstVariant, variants.end()) << c.what;
        // Ties the label to the text that was served: the first variant names VP9 exactly when the
        // label starts with it.
        EXPECT_EQ(firstVariant->contains(QLatin1String("vp09")),
                  QString::fromLatin1(c.label).startsWith(QLatin1String("720p vp09")))
            << c.what;
    }
}
