// The other-site group's pieces: its link rules on the real resolver
// functions, the test page, what its scan must find, and its thresholds.
// The whole group runs on the built application (BundleRunTests.cpp).
#include "QStringPrinter.h"
#include "Resolver/Listings.h"
#include "SelfTest/OtherSitesTest.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace SelfTest;

TEST(OtherSitesPieces, LinkKindsHoldForTheBuiltInLinksAndFailForAWrongOne) {
    const SelfTestFixtures builtIn;
    EXPECT_TRUE(linkKindsHold(builtIn));
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each
        // spoils one field.
        void (*spoil)(SelfTestFixtures&);
    };
    const std::vector<Case> cases = {
        {"a made-up talk that is a main-site link",
         [](SelfTestFixtures& f) {
             f.madeUpTalk = "https://youtu.be/dQw4w9WgXcQ";
         }},
        {"an embed link of the main site itself",
         [](SelfTestFixtures& f) {
             f.embedLink = "https://www.youtube.com/embed/dQw4w9WgXcQ";
         }},
        {"a talk id that is not key-safe",
         [](SelfTestFixtures& f) {
             f.talkNumericID = "6 6";
         }},
        {"a main-site id of the wrong length",
         [](SelfTestFixtures& f) {
             f.mainIDs[0] = "short";
         }},
    };
    for (const Case& c : cases) {
        // Built afresh in each round, so that a refusal comes from that row's change alone.
        SelfTestFixtures fixtures;
        c.spoil(fixtures);
        EXPECT_FALSE(linkKindsHold(fixtures)) << c.name;
    }
}

TEST(OtherSitesPieces, TheTestPageHoldsItsLinksInOrder) {
    SelfTestFixtures fixtures;
    // The ampersand and quotes are there to be escaped; a bare quote would end the link's
    // attribute early.
    fixtures.talkPage = "https://talks.test/talks/a?x=1&y=\"2\"";
    const QString page = QString::fromUtf8(testPage(fixtures));
    EXPECT_TRUE(page.contains("<title>Self-test page</title>"));
    // The first piece ends in the closing quote, so it cannot match the same link with
    // "#comments", which stands last as the repeat that the scan must not count twice.
    const QStringList inOrder = {
        "https://www.youtube.com/watch?v=jNQXAC9IVRw\"",
        "https://youtu.be/dQw4w9WgXcQ?t=",
        "<iframe title=\"Embedded\" src=\"https://www.youtube-nocookie.com/embed/9bZkp7q5f0w\"",
        // Markup in a link is escaped, never taken as the page's own.
        "https://talks.test/talks/a?x=1&amp;y=&quot;2&quot;\"><img src=\"" + fixtures.pageImage +
            "\" alt=\"\"> Talk</a>",
        "href=\"" + fixtures.pageFile + "\"",
        "href=\"https://placehold.co/about\"",
        "href=\"https://www.youtube.com/@",
        "https://www.youtube.com/watch?v=jNQXAC9IVRw#comments",
    };
    // Each search starts where the last piece ended, which is what checks the order. A missing
    // piece leaves from where it was, so the pieces after it are still checked.
    qsizetype from = 0;
    for (const QString& piece : inOrder) {
        const qsizetype at = page.indexOf(piece, from);
        EXPECT_GE(at, 0) << piece.toStdString();
        if (at >= 0)
            from = at + piece.size();
    }
}

// Makes one row of a listing. A row without a page stands for a main-site video, known by its id;
// without a title the id takes its place.
SearchResult video(const QString& id, std::optional<QString> page = std::nullopt,
                   const QString& title = {}, std::optional<QString> thumbnail = std::nullopt) {
    SearchResult row;
    row.id = id;
    row.page = std::move(page);
    row.title = title.isEmpty() ? id : title;
    row.thumbnail = std::move(thumbnail);
    return row;
}

TEST(OtherSitesPieces, APageScanPassesOnlyWithItsFiveVideos) {
    const SelfTestFixtures f;
    const auto talk = [&f] {
        // A row from another site has its link both as id and as page.
        return video(f.talkPage, f.talkPage, f.talkWord, f.pageImage);
    };
    const auto file = [&f] {
        return video(f.pageFile, f.pageFile);
    };
    Resolver::Listing good;
    good.title = "Self-test page";
    // Order counts: the three main-site videos in the fixtures' order, then the talk with its word
    // and image, then the file. The detail lists the ids in that order.
    good.videos = {video(f.mainIDs[0]), video(f.mainIDs[1]), video(f.mainIDs[2]), talk(), file()};
    EXPECT_TRUE(pageScanHolds(good, f));
    EXPECT_EQ(pageScanDetail(good),
              "5 videos: jNQXAC9IVRw, dQw4w9WgXcQ, 9bZkp7q5f0w, " + f.talkPage + ", " + f.pageFile);

    struct Case {
        const char* name;
        void (*spoil)(Resolver::Listing&, const SelfTestFixtures&);
    };
    const std::vector<Case> cases = {
        {"the repeated link as a sixth video",
         [](Resolver::Listing& l, const SelfTestFixtures& f) {
             // The added letter makes the id differ from the first row's, so the listing has six
             // rows with different ids.
             l.videos.push_back(video(f.mainIDs[0] + "x"));
         }},
        {"the channel as a video",
         [](Resolver::Listing& l, const SelfTestFixtures&) {
             // The channel takes the file's place, so the count stays at five and the content
             // alone must fail it.
             l.videos.back() = video("https://www.youtube.com/@c", "https://www.youtube.com/@c");
         }},
        {"main-site videos out of order",
         [](Resolver::Listing& l, const SelfTestFixtures&) {
             std::swap(l.videos[0], l.videos[1]);
         }},
        {"the talk without its word",
         [](Resolver::Listing& l, const SelfTestFixtures& f) {
             l.videos[3].title = f.talkPage;
         }},
        {"the talk without its image",
         [](Resolver::Listing& l, const SelfTestFixtures&) {
             l.videos[3].thumbnail.reset();
         }},
        {"another title",
         [](Resolver::Listing& l, const SelfTestFixtures&) {
             l.title = "x";
         }},
    };
    for (const Case& c : cases) {
        // A copy, so one case's change does not reach the next.
        Resolver::Listing listing = good;
        c.spoil(listing, f);
        EXPECT_FALSE(pageScanHolds(listing, f)) << c.name;
    }
}

TEST(OtherSitesPieces, TalkPagesAreThoseUnderTheTalksPath) {
    SelfTestFixtures f;
    Resolver::Listing listing;
    // b has no page, c is the talks path itself with nothing below it, and d lies under another
    // path. That leaves a and e, in their order.
    listing.videos = {video("a", "https://www.ted.com/talks/a"), video("b"),
                      video("c", "https://www.ted.com/talks"),
                      video("d", "https://www.ted.com/playlists/d"),
                      video("e", "https://www.ted.com/talks/e")};
    EXPECT_EQ(talkPages(listing, f),
              (QStringList{"https://www.ted.com/talks/a", "https://www.ted.com/talks/e"}));
}

TEST(OtherSitesPieces, LengthsHoldAsWritten) {
    struct Case {
        double length;
        bool download, clip, stream;
    };
    // Download: within 3 s of 30; clip: from 19 to under 32; stream: within 2 s of 596.
    const std::vector<Case> cases = {
        {27.0, false, true, false},  {27.5, true, true, false},    {32.5, true, false, false},
        {33.0, false, false, false}, {18.9, false, false, false},  {19.0, false, true, false},
        {31.9, true, true, false},   {32.0, true, false, false},   {594.1, false, false, true},
        {597.9, false, false, true}, {598.0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The bound itself is outside: 27.0 and 33.0 are exactly 3 s from 30 and fail, while 27.5
        // and 32.5 hold. For the clip 19.0 counts and 32.0 does not; for the stream 598.0, 2 s
        // from 596, fails and 597.9 holds.
        EXPECT_EQ(downloadLengthHolds(c.length, 30), c.download);
        EXPECT_EQ(clipLengthHolds(c.length), c.clip);
        EXPECT_EQ(streamLengthHolds(c.length, 596), c.stream);
    }
}

} // namespace
} // namespace orvane
