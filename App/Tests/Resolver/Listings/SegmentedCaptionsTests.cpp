// Segmented WebVTT: the playlist reader on its own, and the concurrent
// segment fetches against the loopback fixture server (offsets, order,
// repeats at segment edges, error statuses, failures and cancellation).
#include "ListingsTestSupport.h"
#include "Platform/Http/HttpClient.h"
#include "Resolver/CaptionCues.h"
#include "Resolver/SegmentedCaptions.h"
#include "Streams/HLSRewriter.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace orvane;
using namespace orvane::testing;
using Resolver::VTTSegment;

namespace {

using SegmentedCaptionsTest = FixtureServerTest;

// Has a file name and a query so that resolving shows both being replaced: a.vtt becomes
// /track/a.vtt, without lang=en.
const QUrl base("https://captions.example/track/list.m3u8?lang=en");

std::vector<VTTSegment> segments(const char* playlist) {
    return Resolver::vttSegments(QString::fromUtf8(playlist), base);
}

// A complete WebVTT document with a single cue. The times are passed as text, with or without the
// hours.
QByteArray cue(const char* from, const char* to, const char* text) {
    return QByteArray("WEBVTT\n\n") + from + " --> " + to + "\n" + text + "\n";
}

} // namespace

// Cue times start anew after a discontinuity, so a segment's offset is the sum of the durations
// before the latest one. It stays the same until the next discontinuity.
TEST(VTTSegments, OffsetsFollowTheDurationsBeforeTheLastDiscontinuity) {
    EXPECT_EQ(segments("#EXTM3U\n#EXTINF:6.0,\na.vtt\n#EXTINF:6.0,\nb.vtt\n"),
              (std::vector<VTTSegment>{{QUrl("https://captions.example/track/a.vtt"), 0},
                                       {QUrl("https://captions.example/track/b.vtt"), 0}}))
        << "no discontinuity: every offset is 0";
    // The first segment lasts 6 seconds and the discontinuity follows it, so the second is moved
    // by 6.
    EXPECT_EQ(segments("#EXTM3U\n#EXTINF:6.0,\na.vtt\n#EXT-X-DISCONTINUITY\n#EXTINF:6.0,\nb.vtt\n"),
              (std::vector<VTTSegment>{{QUrl("https://captions.example/track/a.vtt"), 0},
                                       {QUrl("https://captions.example/track/b.vtt"), 6}}));
    // A segment without a duration of its own counts with the one before;
    // an unreadable duration counts as 0.
    const std::vector<VTTSegment> running =
        segments("#EXTINF:2.5,title\n/s/1.vtt\n/s/2.vtt\n#EXTINF:oops,\n/s/3.vtt\n"
                 "#EXT-X-DISCONTINUITY\n#EXTINF:4\n/s/4.vtt\n#EXT-X-DISCONTINUITY\n/s/5.vtt\n");
    std::vector<double> offsets;
    for (const VTTSegment& s : running)
        offsets.push_back(s.offset);
    // The first two segments count 2.5 each, the third 0, which makes 5 at the first
    // discontinuity. The fourth adds 4, so the second discontinuity stands at 9. Before the first
    // one the offset is 0, whatever has run up.
    EXPECT_EQ(offsets, (std::vector<double>{0, 0, 0, 5, 9}));
}

// Lines may end in CR, LF, both, or the Unicode separators U+2028 and U+2029, and blanks around an
// address are dropped.
TEST(VTTSegments, SegmentLinesResolveAgainstThePlaylistAndOnlyWebURLsCount) {
    const std::vector<VTTSegment> found = segments("#EXTM3U\r\n"
                                                   "#EXTINF:1,\r  relative/a.vtt\t\r\n"
                                                   "#EXTINF:1,\n/root.vtt?x=1\n"
                                                   "#EXTINF:1,\nhttp://other.example/abs.vtt\n"
                                                   "#EXTINF:1,\nhttp://[broken/not-a-url.vtt\n"
                                                   "#EXTINF:1,\nfile:///etc/passwd\n"
                                                   "#EXTINF:1,\ndata:text/vtt,WEBVTT\n"
                                                   "#EXT-X-DISCONTINUITY\n"
                                                   "#EXTINF:1,\u2028last.vtt\u2029\n"
                                                   "# a comment\n#EXT-X-ENDLIST\n");
    // Three usable segments of one second come before the discontinuity, so the last offset is 3.
    // It would be 6 if the broken, file and data lines counted too.
    EXPECT_EQ(found, (std::vector<VTTSegment>{
                         {QUrl("https://captions.example/track/relative/a.vtt"), 0},
                         {QUrl("https://captions.example/root.vtt?x=1"), 0},
                         {QUrl("http://other.example/abs.vtt"), 0},
                         {QUrl("https://captions.example/track/last.vtt"), 3},
                     }))
        << "lines that are no URL or no web address add no duration";
    EXPECT_TRUE(segments("#EXTM3U\n#EXT-X-ENDLIST\n").empty());
}

// Characters not allowed in an address are escaped and not refused. A lone percent sign becomes
// %25, while an existing %20 is left alone and not escaped twice.
TEST(VTTSegments, AddressesAreReadAsThePlayersPlaylistsAre) {
    struct Case {
        const char* line;
        const char* url;
    };
    const std::vector<Case> cases = {
        {"clip 1.vtt", "https://captions.example/track/clip%201.vtt"},
        {"sub|2.vtt", "https://captions.example/track/sub%7C2.vtt"},
        {"x{3}^.vtt", "https://captions.example/track/x%7B3%7D%5E.vtt"},
        {"100%.vtt", "https://captions.example/track/100%25.vtt"},
        {"ok%20already.vtt", "https://captions.example/track/ok%20already.vtt"},
        {"https://other.example/a b.vtt?t={1}", "https://other.example/a%20b.vtt?t=%7B1%7D"},
    };
    for (const Case& c : cases) {
        const std::vector<VTTSegment> found =
            segments((std::string("#EXTM3U\n#EXTINF:1,\n") + c.line + "\n").c_str());
        ASSERT_EQ(found.size(), 1u) << c.line;
        // Compared fully encoded, because the default text form of a QUrl may show some escapes
        // decoded and hide the difference.
        EXPECT_EQ(found[0].url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.url)) << c.line;
        // One rule for captions and for what the player is given.
        EXPECT_EQ(found[0].url.toString(QUrl::FullyEncoded),
                  HLSRewriter::absoluteAddress(QString::fromLatin1(c.line), base))
            << c.line;
    }
}

TEST_F(SegmentedCaptionsTest, ASegmentWithABlankInItsAddressIsFetched) {
    // The route is named with the plain blank, while the request goes out with %20.
    route("/blank/clip 1.vtt", cue("00:00:01.000", "00:00:02.000", "found").toStdString());
    const auto outcome = finish(
        Resolver::segmentedVTT("#EXTM3U\n#EXTINF:6,\nclip 1.vtt\n", QUrl(url("/blank/list.m3u8"))));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*outcome.value, (std::vector<CaptionCue>{{1, 2, "found"}}));
}

// The results are joined by position in the playlist, not by arrival. The second segment has
// offset 6, so its cue at 1 lands at 7. The third has no discontinuity of its own and keeps that
// offset: 7 becomes 13.
TEST_F(SegmentedCaptionsTest, CuesComeInPlaylistOrderOnTheVideosTimeLine) {
    route("/seg/a.vtt", cue("00:00:01.000", "00:00:02.000", "one").toStdString());
    route("/seg/b.vtt", cue("00:00:01.000", "00:00:02.000", "seven").toStdString());
    route("/seg/c.vtt", cue("00:00:07.000", "00:00:08.000", "plain").toStdString());
    // The first segment answers last.
    server().addFault({.path = "/seg/a.vtt", .delaySeconds = 0.4});
    route("/seg/list.m3u8",
          "#EXTM3U\n#EXTINF:6.0,\na.vtt\n#EXT-X-DISCONTINUITY\n#EXTINF:6.0,\nb.vtt\n"
          "#EXTINF:6.0,\n" +
              url("/seg/c.vtt").toStdString() + "\n");
    // Through the caption download: a WebVTT address answering a playlist.
    const auto outcome = finish(Resolver::cues(url("/seg/list.m3u8"), "vtt"));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*outcome.value,
              (std::vector<CaptionCue>{{1, 2, "one"}, {7, 8, "seven"}, {13, 14, "plain"}}));
    EXPECT_EQ(server().requestsTo("/seg/a.vtt").size(), 1u);
}

// There is no discontinuity, so all offsets are 0 and the times can be compared as written. Cues
// of zero length or 10 milliseconds are dropped, one of 20 is kept.
TEST_F(SegmentedCaptionsTest, RepeatsAtSegmentEdgesAndEmptyCuesDisappear) {
    route("/edge/a.vtt", "WEBVTT\n\n00:04.000 --> 00:05.000\nedge\n\n"
                         "00:04.020 --> 00:05.100\nsame tenth, other text\n\n"
                         "00:05.000 --> 00:05.000\nzero length\n\n"
                         "00:05.500 --> 00:05.510\nten milliseconds\n");
    // The same text starting 0.05 seconds after the one in the first segment is taken as its
    // repeat. The cue "same tenth, other text" stays because its text differs.
    route("/edge/b.vtt", "WEBVTT\n\n00:04.050 --> 00:06.000\nedge\n\n"
                         "00:06.000 --> 00:06.020\ntwenty milliseconds\n");
    // A segment answered with an error status adds no cues, and the segments around it are still
    // used.
    route("/edge/gone.vtt", "Not Found", 404);
    const QString playlist =
        "#EXTM3U\n#EXTINF:6,\na.vtt\n#EXTINF:6,\ngone.vtt\n#EXTINF:6,\nb.vtt\n";
    const auto outcome = finish(Resolver::segmentedVTT(playlist, QUrl(url("/edge/list.m3u8"))));
    ASSERT_TRUE(outcome.value) << "an error status is no failure";
    EXPECT_EQ(*outcome.value, (std::vector<CaptionCue>{{4, 5, "edge"},
                                                       {4.02, 5.1, "same tenth, other text"},
                                                       {6, 6.02, "twenty milliseconds"}}));
    // The missing segment is asked for once and not tried again.
    EXPECT_EQ(server().requestsTo("/edge/gone.vtt").size(), 1u);
}

// Checks both sides of the limit: fetches must overlap, but never more than segmentFetchesPerHost
// at a time on one host.
TEST_F(SegmentedCaptionsTest, SegmentsAreFetchedTogetherAFewPerHost) {
    route("/slow/s.vtt", cue("00:00.000", "00:00.500", "x").toStdString());
    server().addFault({.path = "/slow/", .prefix = true, .delaySeconds = 0.3});
    QString playlist = "#EXTM3U\n";
    // All the segments hold the same cue. The discontinuities move each by one more second, 0 to
    // 23; without them the cues would coincide and be removed as repeats, and the count of 24
    // would fail.
    for (int i = 0; i < 24; ++i)
        playlist += "#EXT-X-DISCONTINUITY\n#EXTINF:1,\ns.vtt?i=" + QString::number(i) + "\n";
    QElapsedTimer timer;
    timer.start();
    const auto outcome = finish(Resolver::segmentedVTT(playlist, QUrl(url("/slow/list.m3u8"))));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->size(), 24u);
    // One after another they could not take less than the sum of the delays.
    EXPECT_LT(timer.elapsed(), 24 * 300) << "not one after the other";
    // The server's own count of requests open at once is the direct proof; the elapsed time alone
    // wouldn't show that the upper limit is kept.
    const fixtures::ServerStats stats = server().stats();
    EXPECT_GE(stats.maxInFlight, 2);
    EXPECT_LE(stats.maxInFlight, Resolver::segmentFetchesPerHost);
}

// A playlist longer than maxVTTSegments is cut off without an error, and the cues of the segments
// within the limit are returned.
TEST_F(SegmentedCaptionsTest, OnlyTheFirst2000SegmentsAreFetched) {
    file("/many/cue.vtt", cue("00:00.250", "00:00.750", "n"));
    QString playlist = "#EXTM3U\n";
    // One second and one discontinuity per segment make the offset equal to the index, so the time
    // of a cue tells which segment it came from.
    for (int i = 0; i < 2500; ++i)
        playlist += "#EXT-X-DISCONTINUITY\n#EXTINF:1,\ncue.vtt?i=" + QString::number(i) + "\n";
    const auto outcome =
        finish(Resolver::segmentedVTT(playlist, QUrl(url("/many/list.m3u8"))), 120000);
    ASSERT_TRUE(outcome.value);
    ASSERT_EQ(outcome.value->size(), Resolver::maxVTTSegments);
    // The last segment fetched has index 1999, so 0.25 becomes 1999.25. Quarters are exact in
    // binary, which lets the times be compared for equality.
    EXPECT_EQ(outcome.value->back(), (CaptionCue{1999.25, 1999.75, "n"}));
    EXPECT_EQ(server().requestsTo("/many/cue.vtt").size(), Resolver::maxVTTSegments);
}

// A failed connection is treated differently from an error status: it ends the whole call, and
// cues already fetched are given up.
TEST_F(SegmentedCaptionsTest, OneFailedSegmentFailsTheCallAndStopsTheOthers) {
    route("/wait/s.vtt", cue("00:00.000", "00:00.500", "x").toStdString());
    // Answers far later than the bound below: only a cancel ends the call in time.
    server().addFault({.path = "/wait/", .prefix = true, .delaySeconds = 30});
    // The refused address comes first and has a port of its own, so it fails while the slow
    // segments are still waiting for their answers.
    QString playlist = "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1:1/refused.vtt\n";
    for (int i = 0; i < 30; ++i)
        playlist += "#EXTINF:1,\ns.vtt?i=" + QString::number(i) + "\n";
    QElapsedTimer timer;
    timer.start();
    const auto outcome = finish(Resolver::segmentedVTT(playlist, QUrl(url("/wait/list.m3u8"))));
    ASSERT_FALSE(outcome.value) << "no partial result";
    const auto error = outcome.errorAs<HttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), HttpError::Kind::network);
    EXPECT_LT(timer.elapsed(), 10000) << "the running fetches were cancelled";
    // Of the 30 slow segments only those already under way when the first one failed may have
    // reached the server.
    EXPECT_LE(server().requestsTo("/wait/s.vtt").size(),
              std::size_t(Resolver::segmentFetchesPerHost))
        << "no fetch starts after the failure";
}

// A file address written in the playlist is merely skipped, but being redirected to one is an
// error, even when another segment was fetched without trouble.
TEST_F(SegmentedCaptionsTest, ASegmentRedirectedToAnotherSchemeFailsTheCall) {
    route("/redir/a.vtt", cue("00:00.000", "00:00.500", "x").toStdString());
    server().addFault({.path = "/redir/b.vtt", .redirect = "file:///etc/passwd"});
    const auto outcome = finish(Resolver::segmentedVTT(
        "#EXTM3U\n#EXTINF:1,\na.vtt\n#EXTINF:1,\nb.vtt\n", QUrl(url("/redir/list.m3u8"))));
    ASSERT_TRUE(outcome.errorAs<HttpError>());
    EXPECT_EQ(outcome.errorAs<HttpError>()->kind(), HttpError::Kind::refusedScheme);
}

// The stop token reaches the running fetches, and the caller gets an error of kind cancelled
// instead of the cues collected so far.
TEST_F(SegmentedCaptionsTest, StoppingTheCallerCancelsEveryFetch) {
    route("/stop/s.vtt", cue("00:00.000", "00:00.500", "x").toStdString());
    server().addFault({.path = "/stop/", .prefix = true, .delaySeconds = 30});
    QString playlist = "#EXTM3U\n";
    for (int i = 0; i < 10; ++i)
        playlist += "#EXTINF:1,\ns.vtt?i=" + QString::number(i) + "\n";
    std::stop_source stop;
    // Fires from the event loop while the call is waiting, when the segments still have most of
    // their 30 seconds to go. The source is captured by reference and has to live until then.
    QTimer::singleShot(200, [&] { stop.request_stop(); });
    QElapsedTimer timer;
    timer.start();
    const auto outcome =
        finish(Resolver::segmentedVTT(playlist, QUrl(url("/stop/list.m3u8")), stop.get_token()));
    ASSERT_TRUE(outcome.errorAs<HttpError>());
    EXPECT_EQ(outcome.errorAs<HttpError>()->kind(), HttpError::Kind::cancelled);
    // Well below the delay of 30 seconds, so the call can't have ended by waiting for the answers.
    EXPECT_LT(timer.elapsed(), 10000);
}
