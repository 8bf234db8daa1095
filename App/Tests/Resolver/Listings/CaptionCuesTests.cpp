// Caption cues: the site's JSON timed text and WebVTT fetched from the
// loopback fixture server, and the WebVTT parser on its own.
#include "ListingsTestSupport.h"
#include "Platform/Http/HttpClient.h"
#include "Resolver/CaptionCues.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

using CaptionCuesTest = FixtureServerTest;

std::vector<CaptionCue> vtt(const char* text) {
    return Resolver::vttCues(QString::fromUtf8(text));
}

} // namespace

TEST_F(CaptionCuesTest, TimedTextGivesOneCuePerEventWithText) {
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
    const std::vector<CaptionCue> expected = {
        {0, 1.5, "Hello world"}, {2.5, 5.5, "two\nlines"}, {2.6005, 2.7, "overlap"}};
    for (const std::optional<QString>& format :
         {std::optional<QString>(), std::optional<QString>("json3"),
          std::optional<QString>("VTT")}) {
        SCOPED_TRACE(format.value_or("none").toStdString());
        const auto outcome = finish(Resolver::cues(url("/timedtext?lang=en&fmt=json3"), format));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, expected);
    }
}

TEST_F(CaptionCuesTest, FailuresOfTheDownloadAndTheDocument) {
    route("/no-events.json", R"({"pens": []})");
    route("/text-start.json", R"({"events": [{"tStartMs": "0", "segs": []}]})");
    route("/not-json.json", "WEBVTT\n");
    route("/empty-events.json", R"({"events": []})");
    for (const char* path : {"/no-events.json", "/text-start.json", "/not-json.json"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(finish(Resolver::cues(url(path), std::nullopt)).errorAs<json::DecodeError>());
    }
    const auto empty = finish(Resolver::cues(url("/empty-events.json"), std::nullopt));
    ASSERT_TRUE(empty.value);
    EXPECT_TRUE(empty.value->empty()) << "no usable event is no failure";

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
    server().addFault({.path = "/partial.json", .status = 206});
    route("/partial.json", R"({"events": []})");
    EXPECT_TRUE(finish(Resolver::cues(url("/partial.json"), std::nullopt))
                    .errorAs<Resolver::BadServerResponse>())
        << "only 200 is a caption document";

    const auto refused = finish(Resolver::cues("http://127.0.0.1:1/captions.vtt", "vtt"));
    EXPECT_TRUE(refused.errorAs<HttpError>());
    server().addFault({.path = "/moved.vtt", .redirect = "file:///etc/passwd"});
    const auto redirected = finish(Resolver::cues(url("/moved.vtt"), "vtt"));
    ASSERT_TRUE(redirected.errorAs<HttpError>());
    EXPECT_EQ(redirected.errorAs<HttpError>()->kind(), HttpError::Kind::refusedScheme);
}

TEST_F(CaptionCuesTest, WebVTTFileIsReadAsUTF8WithReplacement) {
    route("/track.vtt", "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.500\r\ncaf\xc3\xa9 \xff!\r\n");
    const auto outcome = finish(Resolver::cues(url("/track.vtt"), "vtt"));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*outcome.value,
              (std::vector<CaptionCue>{{1, 2.5, QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd!")}}));
}

TEST(VTTCues, TimingLinesAndTimes) {
    const char* text = "WEBVTT\n"
                       "Kind: captions\n\n"
                       "NOTE a note --> with an arrow-free line after\n\n"
                       "STYLE\n::cue { color: red }\n\n"
                       "1\n"
                       "00:00:01.000 --> 00:00:04.000 align:start position:0%\n"
                       "settings ignored\n\n"
                       "01:02:03.500 --> 01:02:05.000\nhours\n\n"
                       "02:03.5 --> 02:04\nminutes\n\n"
                       "7.25-->8\nbare seconds\n\n"
                       "00:00:01,250 --> 00:00:02,000\ncomma\n\n"
                       "00:00:09.000 -->\t00:00:10.000\n"
                       "tab before the end time\n\n"
                       "00:00:10.000 --> 00:00:10.500\tsetting after a tab\n"
                       "dropped: the end is read up to a blank only\n\n"
                       "00:00:0a.000 --> 00:00:11.000\nunreadable start\n\n"
                       "00:00:11.000 --> \nno end\n\n"
                       "00:00:12.000 --> 00:00:13.000\n\t \n"
                       "00:00:14.000 --> 00:00:15.000\n  two  \n  lines\n";
    const std::vector<CaptionCue> expected = {
        {1, 4, "settings ignored"}, {3723.5, 3725, "hours"}, {123.5, 124, "minutes"},
        {7.25, 8, "bare seconds"},  {1.25, 2, "comma"},      {9, 10, "tab before the end time"},
        {14, 15, "two  \n  lines"},
    };
    EXPECT_EQ(vtt(text), expected);

    // Carriage-return line ends parse like line feeds.
    QString crlf = QString::fromUtf8(text);
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(Resolver::vttCues(crlf), expected);
}

TEST(VTTCues, TextCleaning) {
    struct Case {
        const char* text;
        QString expected; // empty: the cue is dropped
    };
    const std::vector<Case> cases = {
        {"<c.yellow>a</c> &amp; b", "a & b"},
        {"&amp;lt;", "<"},
        {"&lt;b&gt; &nbsp;x&quot;", "<b>  x&quot;"},
        {"<v Roger Bannister>Hi <00:00:01.500>there", "Hi there"},
        {"<ruby>漢<rt>kan</rt></ruby>", "漢kan"},
        {"<i></i> &nbsp;", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<CaptionCue> cues =
            vtt((std::string("WEBVTT\n\n00:01.000 --> 00:02.000\n") + c.text + "\n").c_str());
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(cues.empty());
        } else {
            ASSERT_EQ(cues.size(), 1u);
            EXPECT_EQ(cues[0].text, c.expected);
        }
    }
}

TEST(VTTCues, RepeatsRightAfterTheLastCueExtendIt) {
    EXPECT_EQ(vtt("00:01.000 --> 00:02.000\nsame\n\n"
                  "00:02.040 --> 00:03.000\nsame\n\n"
                  "00:02.500 --> 00:02.600\nsame\n"),
              (std::vector<CaptionCue>{{1, 3, "same"}}))
        << "within 50 ms, and a shorter repeat keeps the later end";
    EXPECT_EQ(vtt("00:01.000 --> 00:02.000\nsame\n\n00:02.060 --> 00:03.000\nsame\n"),
              (std::vector<CaptionCue>{{1, 2, "same"}, {2.06, 3, "same"}}));
    EXPECT_EQ(vtt("00:01.000 --> 00:02.000\nsame\n\n00:02.000 --> 00:02.500\nother\n\n"
                  "00:02.500 --> 00:03.000\nsame\n"),
              (std::vector<CaptionCue>{{1, 2, "same"}, {2, 2.5, "other"}, {2.5, 3, "same"}}))
        << "only the last cue is compared";
    EXPECT_TRUE(vtt("").empty());
    EXPECT_TRUE(vtt("WEBVTT\n\nno cues here\n").empty());
}
