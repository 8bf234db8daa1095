// Caption cues: the site's JSON timed text and WebVTT fetched from the
// loopback fixture server, and the WebVTT parser on its own.
#include "ListingsTestSupport.h"
#include "Platform/Http/HttpClient.h"
#include "Resolver/CaptionCues.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

using CaptionCuesTest = FixtureServerTest;

// A plain C string ends at its first NUL, so the test for NUL characters builds its own QString
// with a length.
std::vector<CaptionCue> vtt(const char* text) {
    return Resolver::vttCues(QString::fromUtf8(text));
}

} // namespace

// Six events go in and three cues come out. The rest are dropped without failing the document: one
// has only a line end for text, one has no start and one has no segments.
TEST_F(CaptionCuesTest, TimedTextGivesOneCuePerEventWithText) {
    // Times are in milliseconds and may have fractions: 2600.5 + 99.5 = 2700, which ends the last
    // cue at 2.7 s. The event at 2500 has no duration, and its second segment has no "utf8" and so
    // adds no text.
    const json::Value document = {
        {"wireMagic", "pb3"},
        {"events",
         {
             {{"tStartMs", 0},
              {"dDurationMs", 1500},
              {"segs", {{{"utf8", "Hello"}}, {{"utf8", " world"}}}}},
             {{"tStartMs", 1000}, {"dDurationMs", 10}, {"segs", {{{"utf8", "\n"}}}}},
             {{"dDurationMs", 100}, {"segs", {{{"utf8", "no start"}}}}},
             {{"tStartMs", 2000}, {"dDurationMs", 100}},
             {{"tStartMs", 2500}, {"segs", {{{"utf8", " two\nlines "}}, {{"acAsrConf", 0}}}}},
             {{"tStartMs", 2600.5}, {"dDurationMs", 99.5}, {"segs", {{{"utf8", "overlap"}}}}},
         }}};
    server().addJsonRoute("/timedtext", document);
    // Without a duration a cue lasts 3 seconds, here from 2.5 to 5.5. The joined text is trimmed
    // at both ends but keeps the line break inside it, and the overlapping cue is neither cut nor
    // merged.
    const std::vector<CaptionCue> expected = {
        {0, 1.5, "Hello world"}, {2.5, 5.5, "two\nlines"}, {2.6005, 2.7, "overlap"}};
    // No format, "json3" and "VTT" in capitals are all read as JSON. The tests that want the
    // WebVTT parser pass "vtt" in lower case.
    for (const std::optional<QString>& format :
         {std::optional<QString>(), std::optional<QString>("json3"),
          std::optional<QString>("VTT")}) {
        SCOPED_TRACE(format.value_or("none").toStdString());
        const auto outcome = finish(Resolver::cues(url("/timedtext?lang=en&fmt=json3"), format));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, expected);
    }
}

// Separates three kinds of failure: a document that doesn't fit gives a DecodeError, a status
// other than 200 a BadServerResponse, and a request that gets no usable response at all an
// HttpError.
TEST_F(CaptionCuesTest, FailuresOfTheDownloadAndTheDocument) {
    // This is valid JSON, but without "events" it is no caption document; an empty "events" list,
    // further down, is one.
    route("/no-events.json", R"({"pens": []})");
    // A start given as text is a decode error for the whole document, unlike a missing start,
    // which only drops its event.
    route("/text-start.json", R"({"events": [{"tStartMs": "0", "segs": []}]})");
    // With no format given the body is not sniffed, so WebVTT text fails as JSON.
    route("/not-json.json", "WEBVTT\n");
    route("/empty-events.json", R"({"events": []})");
    for (const char* path : {"/no-events.json", "/text-start.json", "/not-json.json"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(finish(Resolver::cues(url(path), std::nullopt)).errorAs<json::DecodeError>());
    }
    const auto empty = finish(Resolver::cues(url("/empty-events.json"), std::nullopt));
    ASSERT_TRUE(empty.value);
    EXPECT_TRUE(empty.value->empty()) << "no usable event is no failure";

    // The body holds a complete cue, so only a check of the status can make this fail. The same
    // goes for the 500 below with its valid JSON.
    route("/gone.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\nstill parsed?\n", 404);
    route("/server-error.json", R"({"events": []})", 500);
    struct Case {
        const char* path;
        std::optional<QString> format;
        int status;
    };
    for (const Case& c : {Case{"/gone.vtt", "vtt", 404}, Case{"/missing.json", std::nullopt, 404},
                          Case{"/server-error.json", std::nullopt, 500}}) {
        SCOPED_TRACE(c.path);
        const auto error =
            finish(Resolver::cues(url(c.path), c.format)).errorAs<Resolver::BadServerResponse>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), c.status);
    }
    // 206 is a success status in HTTP, but it stands for part of a document, and cutting captions
    // short unnoticed would be worse than failing.
    server().addFault({.path = "/partial.json", .status = 206});
    route("/partial.json", R"({"events": []})");
    EXPECT_TRUE(finish(Resolver::cues(url("/partial.json"), std::nullopt))
                    .errorAs<Resolver::BadServerResponse>())
        << "only 200 is a caption document";

    // The connection to this port fails, so there is no status to report and the client's own
    // error has to come through.
    const auto refused = finish(Resolver::cues("http://127.0.0.1:1/captions.vtt", "vtt"));
    EXPECT_TRUE(refused.errorAs<HttpError>());
    // The redirect leads to a local file. It must be refused for its scheme and not followed, and
    // the kind of the error tells this from a failed connection.
    server().addFault({.path = "/moved.vtt", .redirect = "file:///etc/passwd"});
    const auto redirected = finish(Resolver::cues(url("/moved.vtt"), "vtt"));
    ASSERT_TRUE(redirected.errorAs<HttpError>());
    EXPECT_EQ(redirected.errorAs<HttpError>()->kind(), HttpError::Kind::refusedScheme);
}

TEST_F(CaptionCuesTest, WebVTTFileIsReadAsUTF8WithReplacement) {
    // The byte FF can't occur in UTF-8, while C3 A9 is a valid é. One bad byte must cost one
    // replacement character and not the whole track.
    route("/track.vtt", "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.500\r\ncaf\xc3\xa9 \xff!\r\n");
    const auto outcome = finish(Resolver::cues(url("/track.vtt"), "vtt"));
    ASSERT_TRUE(outcome.value);
    // The bytes EF BF BD are U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(*outcome.value,
              (std::vector<CaptionCue>{{1, 2.5, QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd!")}}));
}

namespace {

// The cues of one cue block of text after a header and a blank line.
std::vector<CaptionCue> oneBlock(const std::string& block) {
    return Resolver::vttCues(QString::fromStdString("WEBVTT\n\n" + block));
}

} // namespace

// Covers how the parser splits a file into blocks. An arrow in a line decides more than the line's
// place in its block does, so a missing blank line or a broken timing line costs as little text as
// possible.
TEST(VTTCues, OnlyAnEmptyLineEndsACueAndATimingLineStartsOne) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<CaptionCue> expected;
    };
    // In the case with "then a --> b", the arrow line ends cue "one", fails as a timing line and
    // takes "lost" with it up to the empty line; the cue at 5 s is then read as usual. By
    // contrast, a bare "-->" directly before a good timing line loses nothing, because the good
    // line starts a block of its own.
    const std::vector<Case> cases = {
        {"a line of one blank stays in the cue",
         "WEBVTT\n\n00:01.000 --> 00:02.000\n \nhello\n",
         {{1, 2, "hello"}}},
        {"lines of blanks and tabs inside the text stay",
         "WEBVTT\n\n00:01.000 --> 00:02.000\none\n\t \ntwo\n",
         {{1, 2, "one\n\t \ntwo"}}},
        {"a timing line right after a cue's text starts the next cue",
         "WEBVTT\n\n00:01.000 --> 00:02.000\none\n00:03.000 --> 00:04.000\ntwo\n",
         {{1, 2, "one"}, {3, 4, "two"}}},
        {"any line with an arrow ends the text, and is no cue without a timing",
         "WEBVTT\n\n00:01.000 --> 00:02.000\none\nthen a --> b\nlost\n\n"
         "00:05.000 --> 00:06.000\nthree\n",
         {{1, 2, "one"}, {5, 6, "three"}}},
        {"a bad timing line does not swallow the cue after it",
         "WEBVTT\n\n-->\n00:01.000 --> 00:02.000\ntext\n",
         {{1, 2, "text"}}},
        {"a bad timing line loses its own text only",
         "WEBVTT\n\n00:01.000 --> soon\nlost\n\n00:02.000 --> 00:03.000\nkept\n",
         {{2, 3, "kept"}}},
        {"an identifier line before the timing line is not text",
         "WEBVTT\n\ncue-1 --- first\n00:01.000 --> 00:02.000\ntext\n",
         {{1, 2, "text"}}},
        {"a timing line as a block's third line starts a block of its own",
         "WEBVTT\n\nnot an identifier\nnor this\n00:01.000 --> 00:02.000\ntext\n",
         {{1, 2, "text"}}},
        {"header lines end at a timing line",
         "WEBVTT - a title\nKind: captions\n00:01.000 --> 00:02.000\nafter the header\n",
         {{1, 2, "after the header"}}},
        {"an arrow in the signature line belongs to the header",
         "WEBVTT --> header\n\n00:01.000 --> 00:02.000\ntext\n",
         {{1, 2, "text"}}},
        {"notes, style blocks and a last cue without a line end",
         "WEBVTT\n\nNOTE a note\nover two lines\n\nSTYLE\n::cue { color: red }\n\n"
         "00:01.000 --> 00:02.000\nno line end",
         {{1, 2, "no line end"}}},
        {"a timing line without text is no cue", "WEBVTT\n\n00:01.000 --> 00:02.000", {}},
        {"several empty lines between cues",
         "WEBVTT\n\n\n\n00:01.000 --> 00:02.000\none\n\n\n\n00:03.000 --> 00:04.000\ntwo\n",
         {{1, 2, "one"}, {3, 4, "two"}}},
    };
    for (const Case& c : cases) {
        // EXPECT and not ASSERT, so one failing case doesn't hide those after it; the description
        // names the case.
        EXPECT_EQ(vtt(c.text), c.expected) << c.what;
    }
}

TEST(VTTCues, EveryLineEndReadsTheSame) {
    // The text has a blank before "one", which is trimmed away, so the expected cue starts without
    // it.
    const std::vector<CaptionCue> expected = {{1, 2, "one\ntwo"}, {3, 4, "three"}};
    const QString text = QStringLiteral("WEBVTT\n\n00:01.000 --> 00:02.000\n one\ntwo\n\n"
                                        "00:03.000 --> 00:04.000\nthree\n");
    for (const char* end : {"\n", "\r\n", "\r"}) {
        QString ended = text;
        // Replaces each line end in the text by the one under test, so the three variants differ
        // in nothing else.
        ended.replace(QLatin1String("\n"), QLatin1String(end));
        // Printed as hex, since a bare CR or LF would be invisible in the message: CR LF shows as
        // 0d0a.
        EXPECT_EQ(Resolver::vttCues(ended), expected) << QByteArray(end).toHex().toStdString();
    }
    // Mixed: a CR LF pair is one line end, a CR or an LF alone another.
    EXPECT_EQ(vtt("WEBVTT\r\n\r00:01.000 --> 00:02.000\r\none\ntwo\r\r\n"
                  "00:03.000 --> 00:04.000\rthree"),
              expected);
}

TEST(VTTCues, OnlyTextWithTheSignatureHasCues) {
    // Starts with two line ends, so that it can follow any signature line. Taking substr(2) leaves
    // a file that begins straight with the timing line.
    const std::string cue = "\n\n00:01.000 --> 00:02.000\ntext\n";
    struct Case {
        std::string text;
        bool hasCue;
    };
    // The signature is case-sensitive and must come first, with only a byte order mark allowed
    // before it. After it comes the end of the text, a line end, a blank or a tab, so "WEBVTTX" is
    // refused. A missing signature gives no cues and no error.
    const std::vector<Case> cases = {
        {"WEBVTT" + cue, true},
        {"WEBVTT header text" + cue, true},
        {"WEBVTT\theader" + cue, true},
        {"\xef\xbb\xbfWEBVTT" + cue, true}, // a byte order mark before it
        {"WEBVTT", false},
        {"WEBVTT\n", false},
        {"WEBVTTX" + cue, false},
        {"webvtt" + cue, false},
        {" WEBVTT" + cue, false},
        {cue.substr(2), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resolver::vttCues(QString::fromStdString(c.text)).size(), c.hasCue ? 1u : 0u)
            << c.text;
    }
}

// Each line is tried as the timing line of a block that has text. A cue without text would be
// dropped anyway, so the text makes sure that only the timing line decides.
TEST(VTTCues, TimingLines) {
    struct Case {
        const char* line;
        // In seconds, start and then end.
        std::optional<std::pair<double, double>> times; // none: no cue
    };
    // Hours, minutes and seconds add up without limits on each part: 01:02:03.500 is 3600 + 120 +
    // 3.5 = 3723.5, and 61:00.000 is 3660. Digits after the point are a decimal fraction, so ".5"
    // is half a second and not 5 ms. Whatever follows the end time is ignored, even when no blank
    // comes between. A sign, a letter or a missing end time makes the line no timing at all.
    const std::vector<Case> cases = {
        {"00:00:01.000 --> 00:00:04.000", std::pair{1.0, 4.0}},
        {"00:01.000-->00:02.000", std::pair{1.0, 2.0}},
        {"00:00:25.000\t \t--> \t 00:00:27.000", std::pair{25.0, 27.0}},
        {" \t00:01.000 --> 00:02.000 \t", std::pair{1.0, 2.0}},
        {"00:00:01.000 --> 00:00:04.000 align:start position:0%", std::pair{1.0, 4.0}},
        {"00:01.000 --> 00:02.000\tline:0", std::pair{1.0, 2.0}},
        {"00:01.000 --> 00:02.000align:start", std::pair{1.0, 2.0}},
        {"01:02:03.500 --> 01:02:05.000", std::pair{3723.5, 3725.0}},
        {"100:00:00.000 --> 100:00:00.500", std::pair{360000.0, 360000.5}},
        {"00:02.000 --> 00:01.000", std::pair{2.0, 1.0}}, // kept as written
        {"60:00.000 --> 61:00.000", std::pair{3600.0, 3660.0}},
        {"00:60.000 --> 00:61.000", std::pair{60.0, 61.0}},
        // Not quite WebVTT, as other sites write it: still read.
        {"00:00:01,250 --> 00:00:02,000", std::pair{1.25, 2.0}},
        {"02:03.5 --> 02:04.000", std::pair{123.5, 124.0}},
        {"02:03.5000 --> 02:04.000", std::pair{123.5, 124.0}},
        {"7.250 --> 8.000", std::pair{7.25, 8.0}},
        {"0:01.000 --> 0:02.000", std::pair{1.0, 2.0}},
        {"-00:01.000 --> 00:02.000", std::nullopt},
        {"00:0a.000 --> 00:11.000", std::nullopt},
        {"00:01.000 --> ", std::nullopt},
        {"00:01.000 - -> 00:02.000", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<CaptionCue> cues = oneBlock(std::string(c.line) + "\ntext\n");
        if (!c.times) {
            EXPECT_TRUE(cues.empty()) << c.line;
            continue;
        }
        // The expected times are multiples of a quarter second, which a double holds exactly, so
        // plain equality works.
        EXPECT_EQ(cues, (std::vector<CaptionCue>{{c.times->first, c.times->second, "text"}}))
            << c.line;
    }
}

TEST(VTTCues, NULReadsAsTheReplacementCharacter) {
    // The length is given because the literal would otherwise end at its NUL: 8 characters of
    // header, 24 of timing line and 4 of text make 36.
    const std::string text("WEBVTT\n\n00:01.000 --> 00:02.000\na\0b\n", 36);
    EXPECT_EQ(Resolver::vttCues(QString::fromUtf8(text.data(), qsizetype(text.size()))),
              (std::vector<CaptionCue>{{1, 2, QStringLiteral("a\uFFFDb")}}));
}

// Checks what is left of cue text once tags are removed and character references resolved. Tags go
// first, so a "<" that comes from a reference is text and can't open a tag.
TEST(VTTCues, TextNodesWithTheirCharacterReferences) {
    struct Case {
        const char* text;
        QString expected; // empty: the cue is dropped
    };
    // "&amp;lt;" becomes "&lt;" and stops there, as results are not read again. In "&notit;" the
    // longest known name is "not", so the rest stays as "it;". Numbers for zero, surrogates or
    // values beyond U+10FFFF, however long, give U+FFFD, and 128 gives the euro sign, as in HTML.
    // The tag "<v a&gt;b>" ends at the real ">", not at the reference.
    const std::vector<Case> cases = {
        // Tags go, the text between them stays.
        {"<c.yellow>a</c> &amp; b", "a & b"},
        {"<v Roger Bannister>Hi <00:00:01.500>there", "Hi there"},
        {"<ruby>漢<rt>kan</rt></ruby>", "漢kan"},
        {"<v a&gt;b>text", "text"},
        {"text <unclosed", "text"},
        {"  <i> </i>  ", ""},
        // References are read once, in text order.
        {"&amp;lt;", "&lt;"},
        {"&lt;i&gt;", "<i>"},
        {"&quot;&apos;", "\"'"},
        {"&lrm;x&rlm;", QStringLiteral("\u200Ex\u200F")},
        {"&copy; 2024", QStringLiteral("\u00A9 2024")},
        {"&NotNestedGreaterGreater;", QStringLiteral("\u2AA2\u0338")},
        {"&fjlig;", "fj"},
        // Old pages' names without ";"; the longest known name wins.
        {"&copy 2024 &AMP &ltx", QStringLiteral("\u00A9 2024 & <x")},
        {"&notin; &notit;", QStringLiteral("\u2209 \u00ACit;")},
        // Unknown names and lone ampersands stay text.
        {"&bogus; &Amp; AT&T & more", "&bogus; &Amp; AT&T & more"},
        // Numbers, decimal and hexadecimal, with or without ";".
        {"&#39;&#x27;&#X27;&#65", "'''A"},
        {"&#128512;", QString::fromUtf8("\xf0\x9f\x98\x80")},
        {"&#0;|&#x110000;|&#xD800;|&#99999999999999999999;",
         QStringLiteral("\uFFFD|\uFFFD|\uFFFD|\uFFFD")},
        {"&#128;&#x9F;&#x81;", QStringLiteral("\u20AC\u0178\u0081")},
        {"&#; &#x; &#xg;", "&#; &#x; &#xg;"},
        // A no-break space is text: neither trimmed nor a blank cue.
        {"&nbsp;", QStringLiteral("\u00A0")},
        {"<i></i> &nbsp;", QStringLiteral("\u00A0")},
        {"a&nbsp;b", QStringLiteral("a\u00A0b")},
    };
    for (const Case& c : cases) {
        const std::vector<CaptionCue> cues =
            oneBlock(std::string("00:01.000 --> 00:02.000\n") + c.text + "\n");
        // A cue with no text left is dropped entirely, so there is no cue whose text could be
        // compared.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(cues.empty()) << c.text;
        } else {
            // Has to stop the test on failure, since cues[0] on an empty vector is undefined
            // behaviour.
            ASSERT_EQ(cues.size(), 1u) << c.text;
            EXPECT_EQ(cues[0].text, c.expected) << c.text;
        }
    }
}

TEST(VTTCues, RepeatsRightAfterTheLastCueExtendIt) {
    // The second cue starts 40 ms after the first ends, so the two become one cue from 1 to 3. The
    // third starts inside that cue and ends at 2.6, which must not pull the end back from 3.
    EXPECT_EQ(vtt("WEBVTT\n\n00:01.000 --> 00:02.000\nsame\n\n"
                  "00:02.040 --> 00:03.000\nsame\n\n"
                  "00:02.500 --> 00:02.600\nsame\n"),
              (std::vector<CaptionCue>{{1, 3, "same"}}))
        << "within 50 ms, and a shorter repeat keeps the later end";
    // A gap of 60 ms is too long, so the repeat stays a cue of its own.
    EXPECT_EQ(vtt("WEBVTT\n\n00:01.000 --> 00:02.000\nsame\n\n00:02.060 --> 00:03.000\nsame\n"),
              (std::vector<CaptionCue>{{1, 2, "same"}, {2.06, 3, "same"}}));
    // The third cue follows directly on "other", whose text differs, so it begins anew although
    // the same text came earlier.
    EXPECT_EQ(vtt("WEBVTT\n\n00:01.000 --> 00:02.000\nsame\n\n00:02.000 --> 00:02.500\nother\n\n"
                  "00:02.500 --> 00:03.000\nsame\n"),
              (std::vector<CaptionCue>{{1, 2, "same"}, {2, 2.5, "other"}, {2.5, 3, "same"}}))
        << "only the last cue is compared";
    EXPECT_TRUE(vtt("").empty());
    EXPECT_TRUE(vtt("WEBVTT\n\nno cues here\n").empty());
}
