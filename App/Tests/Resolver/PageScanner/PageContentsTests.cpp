// What a pasted link holds and the scan of a web page, against the fake
// engine's answers and pages served over loopback HTTP in the real web view.
#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/PageContents.h"
#include "Resolver/ResolverError.h"
#include "ScannerTestSupport.h"

#include <QTcpServer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace orvane {

// Runs Resolver::scan and Resolver::contents to their end against a fake engine and loopback
// pages, then checks the rows they return and the requests the engine received. A scan joins two
// sources: links harvested from the page, sifted by the engine's "match" answer, and the engine's
// own "list" of that page. The contents call matches the link itself first, and from the type it
// gets back goes on to resolve, list or scan. Tests script the engine's answers and the server's
// routes before the call, since both are used while it runs. PrintTo spells out a row's fields
// when a comparison fails.
void PrintTo(const SearchResult& r, std::ostream* os) {
    auto text = [](const std::optional<QString>& s) {
        return s ? '"' + s->toStdString() + '"' : std::string("none");
    };
    *os << "{id \"" << r.id.toStdString() << "\", title \"" << r.title.toStdString()
        << "\", channel \"" << r.channel.toStdString() << "\", page " << text(r.page)
        << ", thumbnail " << text(r.thumbnail) << ", unconfirmed " << r.unconfirmed << ", maybe "
        << r.maybe << "}";
}

namespace {

using Resolver::Listing;
using Resolver::PageContents;
using ::testing::ElementsAre;
using testing::runToEnd;
using ::testing::SizeIs;

// A row taken from the page, still to be confirmed.
SearchResult pageRow(QString id, std::optional<QString> page, QString title,
                     std::optional<QString> thumbnail = std::nullopt, bool maybe = false) {
    SearchResult row;
    row.id = std::move(id);
    row.page = std::move(page);
    row.title = std::move(title);
    row.thumbnail = std::move(thumbnail);
    // Set on rows built here because a harvested link is known by its address and label alone;
    // maybe additionally marks one the engine typed as "any".
    row.unconfirmed = true;
    row.maybe = maybe;
    return row;
}

// A link outside the main site has no short video id, so its address serves as both id and page. A
// main-site video has its id and no page.
SearchResult otherPageRow(const QString& url, QString title) {
    return pageRow(url, url, std::move(title));
}

const json::Value aVideo = {{"extractor", "Generic"}, {"type", "video"}};
// Its id and title differ from those in the list answers below, so a test can tell that the video
// came from "resolve".
const json::Value resolveReply = {{"id", "dQw4w9WgXcQ"},
                                  {"title", "The picked video"},
                                  {"formats",
                                   {{{"format_id", "18"},
                                     {"url", "https://media.test/v.mp4"},
                                     {"vcodec", "avc1.42001E"},
                                     {"acodec", "mp4a.40.2"}}}}};

class PageContentsTest : public testing::PageServerTest {
protected:
    testing::Outcome<Listing> scan(QString link) {
        return runToEnd<Listing>([&, link] { return Resolver::scan(link, engine.engine()); });
    }
    testing::Outcome<PageContents> contents(QString link) {
        return runToEnd<PageContents>(
            [&, link] { return Resolver::contents(link, engine.engine()); });
    }
    QString page(const std::string& path) const { return QString::fromStdString(server.url(path)); }

    // GoogleTest builds a new fixture for each test, so answers scripted in one don't carry over
    // to the next.
    testing::PageEngine engine;
};

TEST_F(PageContentsTest, PageRowsComeFirstThenTheEngineListing) {
    // The first three elements lead to one video; the embed comes first, so its row stays, without
    // a label. The other links each try one way to be kept or dropped by the match answer.
    server.addRoute({.path = "/merge.html", .body = R"(<!doctype html><title>Tonight's clips</title>
<iframe src="https://www.youtube.com/embed/dQw4w9WgXcQ"></iframe>
<a href="https://www.youtube.com/watch?v=dQw4w9WgXcQ&utm_source=x">Same video</a>
<lite-youtube videoid="dQw4w9WgXcQ"></lite-youtube>
<a href="/clips/one" title="Clip one"><img src="/thumbs/one.jpg"></a>
<a href="/clips/maybe">Maybe a list</a>
<a href="/clips/playlist">A playlist</a>
<a href="/clips/unknown">Unknown</a>
<a href="https://www.youtube.com/@somechannel">A channel</a>
<a href="/clips/shared?utm_campaign=z">Shared</a>)"});
    const QString b = base();
    // Nothing here fits /clips/unknown, so that link is dropped, as is the playlist. Type "any"
    // keeps the generic link as a maybe, but not the channel page of the main site.
    engine.answerMatches({
        {"youtube.com/embed/", {{"extractor", "Youtube"}, {"type", "video"}}},
        {"/clips/one", aVideo},
        {"/clips/maybe", {{"extractor", "Generic"}, {"type", "any"}}},
        {"/clips/playlist", {{"extractor", "Generic"}, {"type", "playlist"}}},
        {"/@somechannel", {{"extractor", "YoutubeTab"}, {"type", "any"}}},
        {"/clips/shared", aVideo},
    });
    // Two of these entries repeat rows of the page: the shared clip, here without its tracking
    // item, and the embedded video. Both must give way to the page's rows, titles included, which
    // leaves two to append.
    engine.answerResult(
        "list", {{"title", "The engine's title"},
                 {"channel", "Engine channel"},
                 {"entries",
                  {{{"url", (b + "/clips/shared").toStdString()},
                    {"title", "Shared, as the engine has it"}},
                   {{"id", "M7lc1UVf-VE"}, {"title", "From the engine"}, {"ie_key", "Youtube"}},
                   {{"id", "dQw4w9WgXcQ"}, {"title", "The engine's copy"}, {"ie_key", "Youtube"}},
                   {{"url", (b + "/clips/extra").toStdString()}, {"title", "Extra"}}}}});

    const QString link = page("/merge.html");
    const auto outcome = scan(link);
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    const Listing& listing = *outcome.value;
    // Title and channel of the listing come from the page and its host, not from the engine's
    // answer, though the engine's channel still goes to the rows it added.
    EXPECT_EQ(listing.title, QStringLiteral("Tonight's clips"));
    EXPECT_EQ(listing.channel, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(listing.isPage);

    // A main-site video listed by the engine isn't marked unconfirmed, unlike the extra clip
    // below, which is known by its address alone.
    SearchResult fromEngine;
    fromEngine.id = QStringLiteral("M7lc1UVf-VE");
    fromEngine.title = QStringLiteral("From the engine");
    fromEngine.channel = QStringLiteral("Engine channel");
    SearchResult extra = otherPageRow(b + "/clips/extra", QStringLiteral("Extra"));
    extra.channel = QStringLiteral("Engine channel");
    // Seven harvested links less three dropped give four rows, and four engine entries less two
    // repeats give two more, after the page's own.
    EXPECT_THAT(
        listing.videos,
        ElementsAre(
            pageRow("dQw4w9WgXcQ", std::nullopt,
                    "https://www.youtube.com/embed/dQw4w9WgXcQ"), // no label: its url
            pageRow(b + "/clips/one", b + "/clips/one", "Clip one", b + "/thumbs/one.jpg"),
            pageRow(b + "/clips/maybe", b + "/clips/maybe", "Maybe a list", std::nullopt, true),
            otherPageRow(b + "/clips/shared?utm_campaign=z", "Shared"), fromEngine, extra));

    // Every harvested link is matched in one request, in page order.
    const auto matches = engine.sent("match");
    ASSERT_THAT(matches, SizeIs(1));
    // Repeats are removed before the request, yet the addresses go out as written: the shared link
    // keeps its utm_campaign.
    EXPECT_EQ(
        matches[0]["urls"],
        (json::Value{"https://www.youtube.com/embed/dQw4w9WgXcQ", (b + "/clips/one").toStdString(),
                     (b + "/clips/maybe").toStdString(), (b + "/clips/playlist").toStdString(),
                     (b + "/clips/unknown").toStdString(), "https://www.youtube.com/@somechannel",
                     (b + "/clips/shared?utm_campaign=z").toStdString()}));
    EXPECT_THAT(
        engine.sent("list"),
        ElementsAre(json::Value{{"op", "list"}, {"url", link.toStdString()}, {"limit", 200}}));
}

TEST_F(PageContentsTest, KeepsTheFirstTwoHundredRows) {
    std::string body = "<!doctype html><title>Many</title>";
    for (int i = 0; i < 300; ++i)
        body += "<a href=\"/v/" + std::to_string(i) + "\">Video " + std::to_string(i) + "</a>\n";
    server.addRoute({.path = "/many.html", .body = body});
    engine.answerMatches({{"/v/", aVideo}});
    // With 300 matching links the page alone fills the limit, so this entry must not show up.
    engine.answerResult("list", {{"entries", {{{"id", "M7lc1UVf-VE"}, {"ie_key", "Youtube"}}}}});

    const auto outcome = scan(page("/many.html"));
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    // Has to stop the test on a wrong size, as the loop below indexes 200 rows.
    ASSERT_THAT(outcome.value->videos, SizeIs(200));
    // Row i must be link i, which shows that the cut takes the end off and leaves the page's order
    // alone.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(outcome.value->videos[i].page, base() + "/v/" + QString::number(i));
}

TEST_F(PageContentsTest, UntitledPageIsNamedAfterItsHost) {
    // The test's web engine maps this host to the loopback server; the
    // engine cannot list the page (its answer holds no entries).
    server.addRoute({.path = "/untitled.html", .body = "<a href=\"/clip\">A clip</a>"});
    engine.answerMatches({{"/clip", aVideo}});
    const QString link =
        QStringLiteral("http://www.pages.test:%1/untitled.html").arg(server.port());
    const auto outcome = scan(link);
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    EXPECT_EQ(outcome.value->title, QStringLiteral("www.pages.test"));
    EXPECT_EQ(outcome.value->channel, QStringLiteral("pages.test"));
    const QString clip = QStringLiteral("http://www.pages.test:%1/clip").arg(server.port());
    EXPECT_THAT(outcome.value->videos, ElementsAre(otherPageRow(clip, "A clip")));
}

TEST_F(PageContentsTest, FailsWhenNeitherSourceGivesARow) {
    server.addRoute({.path = "/lists.html",
                     .body = "<title>Lists</title><a href=\"/list/1\">A list</a>"
                             "<a href=\"/nothing\">Nothing known</a>"});
    // The first link is dropped as a playlist and the second gets no match, so the page gives no
    // row; the listing fails as well.
    engine.answerMatches({{"/list/", {{"extractor", "Generic"}, {"type", "playlist"}}}});
    engine.answer("list", {{"error", "ERROR: Unsupported URL"}});
    const auto outcome = scan(page("/lists.html"));
    // The engine's own "Unsupported URL" text isn't passed on here; the user reads about the page
    // instead.
    EXPECT_EQ(outcome.errorAs<ResolverError>(),
              ResolverError::failed(QStringLiteral("No videos found on that page.")));
}

TEST_F(PageContentsTest, RefusesTextThatIsNoWebAddressBeforeAsking) {
    // One text has a space in its host and the other is empty.
    for (const char* text : {"http://exa mple.com/page", ""}) {
        const auto outcome = scan(QString::fromUtf8(text));
        EXPECT_EQ(outcome.errorAs<ResolverError>(),
                  ResolverError::failed(QStringLiteral("That link isn't a web address.")))
            << text;
    }
    // No request of any kind went out, so the address is checked before the engine is asked.
    EXPECT_THAT(engine.sent(), ::testing::IsEmpty());
}

TEST_F(PageContentsTest, FailedScanWaitsForTheListingThenFails) {
    // Listening and closing again yields a port that was free a moment ago, so the page's
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString link = QStringLiteral("http://127.0.0.1:%1/gone.html").arg(closed.serverPort());
    closed.close();
    engine.answer("list", {{"delay", 3}, {"result", {{"entries", json::Value::array()}}}});
    const auto outcome = scan(link);
    EXPECT_TRUE(outcome.errorAs<NavigationError>()) << outcome.errorText();
    // The refused page fails long before the listing answers, so a scan that ended at once would
    // come in under the 3 s delay.
    EXPECT_GE(outcome.seconds, 3.0);
    // No page means no harvested links, and then there is nothing to match.
    EXPECT_THAT(engine.sent("match"), ::testing::IsEmpty());
}

TEST_F(PageContentsTest, MatchErrorsPassThrough) {
    engine.answer("match", {{"error", "ERROR: the engine broke"}});
    const auto outcome = scan(page("/picks.html"));
    EXPECT_EQ(outcome.errorAs<ResolverError>(),
              ResolverError::failed(QStringLiteral("ERROR: the engine broke")));
}

TEST(PageContentsNoEngine, MatchOfTheScanNeedsTheEngine) {
    QTemporaryDir root;
    Engine::Setup setup;
    // The one candidate path lies in a new, empty directory, so the engine is created without its
    // tool.
    setup.candidates = {root.filePath(QStringLiteral("nowhere"))};
    const auto engine = Engine::create(setup);
    fixtures::FixtureServer server{testing::scannerFixtures()};
    const QString link = QString::fromStdString(server.url("/picks.html"));
    const auto scanned = runToEnd<Listing>([&] { return Resolver::scan(link, *engine); });
    EXPECT_EQ(scanned.errorAs<ResolverError>(),
              ResolverError::toolMissing(QStringLiteral("yt-dlp")));
    // contents matches the link before anything else, so it meets the missing tool on its first
    // step, where scan meets it after the harvest.
    const auto held = runToEnd<PageContents>([&] { return Resolver::contents(link, *engine); });
    EXPECT_EQ(held.errorAs<ResolverError>(), ResolverError::toolMissing(QStringLiteral("yt-dlp")));
}

TEST_F(PageContentsTest, WhatALinkHoldsFollowsTheEngineType) {
    const json::Value twoVideos = {
        {"title", "Two"},
        {"entries", {{{"id", "M7lc1UVf-VE"}, {"ie_key", "Youtube"}}, {{"id", "aqz-KE-bpKQ"}}}}};
    const json::Value oneVideo = {{"title", "One"}, {"entries", {{{"id", "M7lc1UVf-VE"}}}}};
    // Type "video" resolves at once, and the list answer scripted for it must stay unused. Type
    // "playlist" is listed and stays a list even with one entry. Type "any" is settled by its
    // listing: two entries make a list, while one entry or an error makes it a video, resolved
    // with a third request.
    const struct {
        const char* name;
        json::Value matchRow;
        json::Value listAnswer;
        const char* expected; // "video", "list" or "page"
        std::vector<std::string> ops;
    } cases[] = {
        {"video", {{"type", "video"}}, {{"result", twoVideos}}, "video", {"match", "resolve"}},
        {"playlist", {{"type", "playlist"}}, {{"result", oneVideo}}, "list", {"match", "list"}},
        {"either, listing two",
         {{"type", "any"}},
         {{"result", twoVideos}},
         "list",
         {"match", "list"}},
        {"either, listing one",
         {{"type", "any"}},
         {{"result", oneVideo}},
         "video",
         {"match", "list", "resolve"}},
        {"either, not listable",
         {{"type", "any"}},
         {{"error", "ERROR: no list"}},
         "video",
         {"match", "list", "resolve"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new engine for each row, so the requests read below are those of this row.
        testing::PageEngine fresh;
        fresh.answerMatches({{"videos.test", row.matchRow}});
        fresh.answer("list", row.listAnswer);
        fresh.answerResult("resolve", resolveReply);
        const QString link = QStringLiteral("https://videos.test/item/1");
        const auto outcome =
            runToEnd<PageContents>([&] { return Resolver::contents(link, fresh.engine()); });
        ASSERT_TRUE(outcome.value) << outcome.errorText();
        std::vector<std::string> ops;
        for (const json::Value& request : fresh.sent()) {
            ops.push_back(request["op"].get<std::string>());
            // A match carries an array of addresses, the other operations a single one; in this
            // table both must name the link itself.
            EXPECT_EQ(request["op"] == "match" ? request["urls"][0] : request["url"],
                      link.toStdString());
            if (request["op"] == "list") {
                // Listing a link asks for up to 500 entries, more than the 200 asked for when a
                // page is scanned.
                EXPECT_EQ(request["limit"], 500);
            }
        }
        EXPECT_EQ(ops, row.ops);
        if (std::string(row.expected) == "video") {
            ASSERT_TRUE(outcome.value->video());
            EXPECT_EQ(outcome.value->video()->meta.id, QStringLiteral("dQw4w9WgXcQ"));
            EXPECT_EQ(outcome.value->video()->meta.title, QStringLiteral("The picked video"));
        } else {
            ASSERT_TRUE(outcome.value->list());
            // A list given by the engine isn't flagged as a page; the next test covers the scanned
            // kind.
            EXPECT_FALSE(outcome.value->list()->isPage);
        }
    }
}

TEST_F(PageContentsTest, AnArticleIsScannedAsAPage) {
    // The article's answer names an extractor but no type, so it is neither video nor list and the
    // link falls through to a page scan.
    engine.answerMatches({{"/article.html", {{"extractor", "Generic"}}}, {"/clip", aVideo}});
    server.addRoute({.path = "/article.html",
                     .body = "<title>An article</title><p>Text <a href=\"/clip\">the clip</a>"});
    const QString link = page("/article.html");
    const auto outcome = contents(link);
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    const Listing* listing = outcome.value->list();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->isPage);
    EXPECT_EQ(listing->title, QStringLiteral("An article"));
    EXPECT_THAT(listing->videos, ElementsAre(otherPageRow(base() + "/clip", "the clip")));
    const auto matches = engine.sent("match");
    // The first match asks about the link itself, the second about the links harvested from it.
    ASSERT_THAT(matches, SizeIs(2));
    EXPECT_EQ(matches[0]["urls"], json::Value{link.toStdString()});
}

TEST_F(PageContentsTest, ErrorsOfTheFirstMatchPassThrough) {
    engine.answer("match", {{"error", "ERROR: Engine stopped"}});
    const auto outcome = contents(page("/picks.html"));
    EXPECT_EQ(outcome.errorAs<ResolverError>(),
              ResolverError::failed(QStringLiteral("ERROR: Engine stopped")));
    // The failed match ends the call: no list or resolve is tried after it.
    EXPECT_THAT(engine.sent(), SizeIs(1));
}

} // namespace
} // namespace orvane
