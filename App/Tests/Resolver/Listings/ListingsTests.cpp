// Listings and search against the fake engine: the payloads sent (op,
// limit, the link with its filter codes) and the rows made of the replies.
#include "ListingsTestSupport.h"
#include "Resolver/Listings.h"
#include "Resolver/ResolverError.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

using ListingsTest = CatalogueEngineFixture;
using ListingsWithoutEngineTest = MissingEngineFixture;

// The smallest reply that still gives a row. A listing without a usable row fails, so tests that
// only look at the request need at least this much in the answer.
const json::Value oneVideo = {{"entries", {{{"id", "dQw4w9WgXcQ"}}}}};

// Sets only the three texts and leaves all else at its default. Tests put further expected values,
// such as a duration or a page, on top of the returned row.
SearchResult row(QString id, QString title, QString channel = {}) {
    SearchResult r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.channel = std::move(channel);
    return r;
}

// Noon on 1 June in UTC, so the seconds don't depend on the time zone of the machine. Two calls
// with the same year give equal dates, which the tie in the sorting test needs.
Date year(int y) {
    return Date::fromQDateTime(QDateTime(QDate(y, 6, 1), QTime(12, 0), Qt::UTC));
}

} // namespace

TEST_F(ListingsTest, ListSendsTheTrimmedLinkAndChannelRootsAsTheirUploads) {
    struct Case {
        QString link;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {" \n youtube.com/playlist?list=PL1\t\r\n", "https://youtube.com/playlist?list=PL1"},
        {"https://www.youtube.com/@name", "https://www.youtube.com/@name/videos"},
        {"https://m.youtube.com/@name/", "https://m.youtube.com/@name/videos"},
        {"youtube.com/channel/UC_x-1", "https://youtube.com/channel/UC_x-1/videos"},
        {"https://www.youtube.com/c/Name/", "https://www.youtube.com/c/Name/videos"},
        {"https://www.youtube.com/user/Name", "https://www.youtube.com/user/Name/videos"},
        // Already a tab, or with a query or fragment: sent as it is.
        {"https://www.youtube.com/@name/videos", "https://www.youtube.com/@name/videos"},
        {"https://www.youtube.com/@name/streams", "https://www.youtube.com/@name/streams"},
        {"https://www.youtube.com/@name?view=0", "https://www.youtube.com/@name?view=0"},
        {"https://www.youtube.com/@name#top", "https://www.youtube.com/@name#top"},
        {"https://www.youtube.com/@name//", "https://www.youtube.com/@name//"},
        // The domain is matched case-sensitively, its dot literally.
        {"https://www.YouTube.com/@name", "https://www.YouTube.com/@name"},
        {"https://www.youtubeXcom/@name", "https://www.youtubeXcom/@name"},
        {"ftp://example.com/list", "ftp://example.com/list"},
    };
    // One answer serves all the calls of the loop, since the fake engine keeps it until another is
    // set for the same operation.
    answerResult("list", oneVideo);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].link.toStdString());
        // The limit differs in each round, 15 for the first case and 28 for the fourteenth, so a
        // fixed limit or one kept from an earlier call would be noticed.
        const auto outcome = finish(Resolver::list(cases[i].link, 15 + int(i), *engine));
        ASSERT_TRUE(outcome.value);
        const std::vector<json::Value> requests = sent();
        // The requests add up over the whole test. A count of i + 1 means that this call sent
        // exactly one, and makes back() the one to look at.
        ASSERT_EQ(requests.size(), i + 1);
        // The whole object is compared, so an additional field in the payload fails the test as
        // much as a wrong one.
        EXPECT_EQ(requests.back(),
                  (json::Value{{"op", "list"}, {"url", cases[i].sent}, {"limit", 15 + int(i)}}));
    }
}

// Eleven entries go in and seven rows come out. The nested listing, the ftp link, the id that is a
// path and the entry with neither id nor url are dropped without failing the rest.
TEST_F(ListingsTest, ListMakesRowsOfSiteVideosAndUnconfirmedRowsOfOtherLinks) {
    answerResult(
        "list",
        {{"title", "Some Channel - Videos"},
         {"uploader", "Uploader"},
         {"entries",
          {
              {{"id", "dQw4w9WgXcQ"},
               {"title", "Direct"},
               {"ie_key", "Youtube"},
               {"duration", 212.5}},
              {{"id", "aaaaaaaaaaa"}, {"channel", "Own"}}, // no extractor key
              // A nested listing gives no row, whatever its url.
              {{"id", "bbbbbbbbbbb"},
               {"ie_key", "YoutubeTab"},
               {"url", "https://www.youtube.com/watch?v=ccccccccccc"}},
              // Another extractor: judged by its url.
              {{"id", "ddddddddddd"},
               {"ie_key", "Generic"},
               {"uploader", "Up"},
               {"url", "https://www.youtube.com/watch?v=eeeeeeeeeee&t=3"}},
              {{"url", "https://youtu.be/fffffffffff"}, {"title", "Short"}, {"channel", "Ch"}},
              {{"url", "https://vimeo.com/123"}, {"title", "Other"}, {"duration", 60}},
              {{"url", "https://example.com/clip.mp4"}},
              {{"url", "ftp://example.com/clip.mp4"}},
              {{"id", "../../../../etc"}},
              {{"title", "neither id nor url"}},
              {{"id", "ggggggggggg"}, {"channel", nullptr}},
          }}});
    const auto outcome = finish(Resolver::list("https://www.youtube.com/@some", 500, *engine));
    ASSERT_TRUE(outcome.value);
    const Resolver::Listing& listing = *outcome.value;
    // The ending " - Videos" is cut from the title. The reply names no channel of its own, so its
    // uploader becomes the owner.
    EXPECT_EQ(listing.title, "Some Channel");
    EXPECT_EQ(listing.channel, "Uploader");
    EXPECT_FALSE(listing.isPage);

    // The entry names neither channel nor uploader, so the row takes over the owner of the
    // listing.
    SearchResult direct = row("dQw4w9WgXcQ", "Direct", "Uploader");
    direct.duration = 212.5;
    // A link to another site has no video id to offer. Its address serves as both id and page, and
    // the row is marked unconfirmed.
    SearchResult vimeo = row("https://vimeo.com/123", "Other", "Uploader");
    vimeo.duration = 60;
    vimeo.page = "https://vimeo.com/123";
    vimeo.unconfirmed = true;
    // Without a title the row shows its id, which for a page of another site is the full address.
    SearchResult clip =
        row("https://example.com/clip.mp4", "https://example.com/clip.mp4", "Uploader");
    clip.page = clip.id;
    clip.unconfirmed = true;
    // Rows keep the order of the reply. The third takes its id from the v parameter of the url,
    // eeeeeeeeeee, and not the entry's own ddddddddddd, because the extractor is a foreign one. A
    // channel or uploader on the entry wins over the listing's owner, and a null channel counts as
    // absent.
    const std::vector<SearchResult> expected = {
        direct,
        row("aaaaaaaaaaa", "aaaaaaaaaaa", "Own"),
        row("eeeeeeeeeee", "eeeeeeeeeee", "Up"),
        row("fffffffffff", "Short", "Ch"),
        vimeo,
        clip,
        row("ggggggggggg", "ggggggggggg", "Uploader"),
    };
    EXPECT_EQ(listing.videos, expected);
}

// The reply's channel goes before its uploader, and with neither the owner is empty. A null title
// is treated like a missing one and becomes "Playlist".
TEST_F(ListingsTest, ListingTitleAndOwner) {
    struct Case {
        json::Value reply; // without entries
        QString title;
        QString channel;
    };
    // Only the exact ending is cut: "Mix - Videos" gives "Mix", but the same words in the middle,
    // or without the blank after the dash, stay.
    const std::vector<Case> cases = {
        {{{"title", "Mix - Videos"}, {"channel", "C"}, {"uploader", "U"}}, "Mix", "C"},
        {{{"title", "A - Videos - B"}}, "A - Videos - B", ""},
        {{{"title", "Mix -Videos"}, {"uploader", "U"}}, "Mix -Videos", "U"},
        {{{"title", nullptr}}, "Playlist", ""},
        {json::Value::object(), "Playlist", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        json::Value reply = c.reply;
        // An entry has to be there or the call would fail instead of giving a title. It has no
        // channel, so its row also shows what is inherited from the listing.
        reply["entries"] = {{{"id", "dQw4w9WgXcQ"}}};
        answerResult("list", reply);
        const auto outcome = finish(Resolver::list("https://example.com/list", 50, *engine));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(outcome.value->title, c.title);
        EXPECT_EQ(outcome.value->channel, c.channel);
        EXPECT_EQ(outcome.value->videos.front().channel, c.channel);
    }
}

// Two kinds of failure are kept apart: a ResolverError with a text for the user, and a decoding
// error when a field of the reply has the wrong type.
TEST_F(ListingsTest, ListFailuresReachTheCaller) {
    struct Case {
        const char* name;
        json::Value fake;
        std::optional<QString> failedWith; // else a decoding error
    };
    // Missing entries, an empty array and entries that are all unusable end in the same message,
    // so a caller can't tell them apart.
    const QString noVideos = "No videos found at that link.";
    // These replies bring their own "result" or "error" key, hence answer below and not
    // answerResult. Types are checked before the rows are counted: the title 5 comes with an empty
    // array and still gives a decoding error, not the message about no videos. One entry with the
    // duration "60" as text fails the whole listing, although its id is good.
    const std::vector<Case> cases = {
        {"no entries", {{"result", {{"title", "T"}}}}, noVideos},
        {"empty entries", {{"result", {{"entries", json::Value::array()}}}}, noVideos},
        {"no usable entry",
         {{"result", {{"entries", {{{"url", "ftp://x"}}, {{"id", "short"}}}}}}},
         noVideos},
        {"engine error",
         {{"error", "ERROR: Unsupported URL: https://example.com/x"}},
         QString("ERROR: Unsupported URL: https://example.com/x")},
        {"title of the wrong type",
         {{"result", {{"title", 5}, {"entries", json::Value::array()}}}},
         std::nullopt},
        {"entry of the wrong type", {{"result", {{"entries", {"dQw4w9WgXcQ"}}}}}, std::nullopt},
        {"duration as text",
         {{"result", {{"entries", {{{"id", "dQw4w9WgXcQ"}, {"duration", "60"}}}}}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("list", c.fake);
        const auto outcome = finish(Resolver::list("https://example.com/x", 500, *engine));
        EXPECT_FALSE(outcome.value);
        // The engine's own error text has to arrive as the payload unaltered, without a prefix or
        // a shortened address.
        if (c.failedWith) {
            const auto error = outcome.errorAs<ResolverError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), ResolverError::Kind::failed);
            EXPECT_EQ(error->payload(), *c.failedWith);
        } else {
            EXPECT_TRUE(outcome.errorAs<json::DecodeError>());
        }
    }
}

// Unlike a link, the search text is neither trimmed nor escaped, as it travels as a plain JSON
// string. An empty result is a success here, whereas Resolver::list fails on one.
TEST_F(ListingsTest, PlainSearchSendsTheTextUnchangedWithLimit20) {
    answerResult("search", {{"entries", json::Value::array()}});
    const auto outcome =
        finish(Resolver::search("  cats & dogs ", Resolver::SearchLength::any, false, *engine));
    ASSERT_TRUE(outcome.value);
    EXPECT_TRUE(outcome.value->empty());
    EXPECT_EQ(sent(), (std::vector<json::Value>{
                          {{"op", "search"}, {"query", "  cats & dogs "}, {"limit", 20}}}));
}

// As soon as a length or the newest order is asked for, the search becomes a "list" request for
// the results page, with limit 30 in place of 20. The pair of any length and not newest is absent
// from the cases because it is the plain search.
TEST_F(ListingsTest, FilteredSearchListsTheResultsPageWithItsCode) {
    using Resolver::SearchLength;
    struct Case {
        SearchLength length;
        bool newest;
        // Already percent-encoded, and expected in the address exactly so. Escaping it once more
        // would turn %3D into %253D.
        const char* code;
    };
    const std::vector<Case> cases = {
        {SearchLength::any, true, "CAI%3D"},      {SearchLength::medium, false, "EgIYAw%3D%3D"},
        {SearchLength::medium, true, "CAISAhgD"}, {SearchLength::long_, false, "EgIYAg%3D%3D"},
        {SearchLength::long_, true, "CAISAhgC"},
    };
    // No rows are needed here: a filtered search accepts an empty reply, even though it uses the
    // same operation as a listing.
    answerResult("list", {{"entries", json::Value::array()}});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].code);
        // The text mixes characters that would break the query if left alone (&, =, ?, +, #, %)
        // with ones that stay as they are (/, ~, :, @). The blank must become %20 and not a plus
        // sign, and é its two UTF-8 bytes, %C3%A9.
        const auto outcome = finish(Resolver::search(QString::fromUtf8("a&b=c?d+e f/é~:@#%"),
                                                     cases[i].length, cases[i].newest, *engine));
        ASSERT_TRUE(outcome.value);
        const std::string url = "https://www.youtube.com/results?search_query="
                                "a%26b%3Dc%3Fd%2Be%20f/%C3%A9~:@%23%25&sp=" +
                                std::string(cases[i].code);
        ASSERT_EQ(sent().size(), i + 1);
        EXPECT_EQ(sent().back(), (json::Value{{"op", "list"}, {"url", url}, {"limit", 30}}));
    }
}

// Of eight entries three survive. The length alone doesn't decide: ids of 8 and 12 characters go,
// but so do two of exactly 11 that contain dots and slashes.
TEST_F(ListingsTest, SearchRowsKeepOnlyWellFormedElevenCharacterIds) {
    answerResult("search",
                 {{"entries",
                   {
                       {{"id", "dQw4w9WgXcQ"},
                        {"title", "Full"},
                        {"channel", "Chan"},
                        {"uploader", "Up"},
                        {"duration", 212},
                        {"timestamp", 1700000000},
                        {"live_status", "is_live"},
                        {"channel_id", "UCabc"}},
                       {{"id", "aaaaaaaaaaa"}, {"uploader", "Up"}, {"live_status", "was_live"}},
                       {{"id", "bbbbbbbbbbb"}, {"live_status", "is_upcoming"}},
                       {{"id", "tooshort"}},
                       {{"id", "twelve_chars"}},
                       {{"title", "no id"}},
                       // Eleven characters that would leave the captions folder.
                       {{"id", "../../a/b/c"}},
                       {{"id", "..\\..\\a\\b\\c"}},
                   }}});
    const auto outcome = finish(Resolver::search("q", Resolver::SearchLength::any, false, *engine));
    ASSERT_TRUE(outcome.value);
    // Channel wins over uploader, the timestamp is read as Unix seconds, and the channel address
    // is built from channel_id. Only "is_live" sets the flag; "was_live" and "is_upcoming" leave
    // it off, as the other two rows show.
    SearchResult full = row("dQw4w9WgXcQ", "Full", "Chan");
    full.duration = 212;
    full.published = Date::fromUnixSeconds(1700000000);
    full.channelURL = "https://www.youtube.com/channel/UCabc";
    full.isLive = true;
    // Search rows have no listing owner to fall back on, so the last one keeps an empty channel.
    const std::vector<SearchResult> expected = {full, row("aaaaaaaaaaa", "aaaaaaaaaaa", "Up"),
                                                row("bbbbbbbbbbb", "bbbbbbbbbbb", "")};
    EXPECT_EQ(*outcome.value, expected);
}

TEST_F(ListingsTest, NewestFirstPutsUndatedRowsLastAndKeepsTiesInOrder) {
    // Leaves the timestamp key out altogether when no year is given, which is how an undated entry
    // arrives.
    auto dated = [](const char* id, std::optional<int> y) {
        json::Value entry{{"id", id}};
        if (y)
            entry["timestamp"] = year(*y).unixSeconds();
        return entry;
    };
    // The ids have eleven characters on purpose, since others would be dropped before the sorting.
    // The undated row stands second, so it has to move to reach the end.
    answerResult("list", {{"entries",
                           {dated("a2020aaaaaa", 2020), dated("undatedbbbb", std::nullopt),
                            dated("c2023cccccc", 2023), dated("d2020dddddd", 2020)}}});
    // Asking for the newest first goes through the "list" operation, so the answer above is set
    // for that one and not for "search".
    const auto outcome = finish(Resolver::search("q", Resolver::SearchLength::any, true, *engine));
    ASSERT_TRUE(outcome.value);
    QStringList order;
    for (const SearchResult& r : *outcome.value)
        order.append(r.id);
    // 2023 leads, the two rows of 2020 keep their order from the reply, a before d, and the
    // undated row closes. A sort that isn't stable could swap the middle two.
    EXPECT_EQ(order, (QStringList{"c2023cccccc", "a2020aaaaaa", "d2020dddddd", "undatedbbbb"}));
}

TEST_F(ListingsTest, SearchWithoutEntriesIsEmptyAndBadRepliesFail) {
    answerResult("search", json::Value::object());
    const auto empty = finish(Resolver::search("q", Resolver::SearchLength::any, false, *engine));
    ASSERT_TRUE(empty.value);
    EXPECT_TRUE(empty.value->empty());

    // A single timestamp that isn't a number fails the whole search instead of costing only that
    // row.
    answerResult("search", {{"entries", {{{"id", "dQw4w9WgXcQ"}, {"timestamp", "yesterday"}}}}});
    EXPECT_TRUE(finish(Resolver::search("q", Resolver::SearchLength::any, false, *engine))
                    .errorAs<json::DecodeError>());

    answer("search", {{"error", "ERROR: network is unreachable"}});
    const auto failed = finish(Resolver::search("q", Resolver::SearchLength::any, false, *engine));
    ASSERT_TRUE(failed.errorAs<ResolverError>());
    EXPECT_EQ(failed.errorAs<ResolverError>()->payload(), "ERROR: network is unreachable");
}

// Both calls must end with an error naming the tool, not with an empty result. The search uses a
// filter, so both requests here would have been listings.
TEST_F(ListingsWithoutEngineTest, ListAndSearchNeedTheEngine) {
    const auto listed = finish(Resolver::list("https://example.com/x", 5, *engine));
    const auto searched =
        finish(Resolver::search("q", Resolver::SearchLength::medium, true, *engine));
    for (const auto& error : {listed.errorAs<ResolverError>(), searched.errorAs<ResolverError>()}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ResolverError::Kind::toolMissing);
        EXPECT_EQ(error->payload(), "yt-dlp");
    }
}

// The labels double as the texts a length is read back from, so changing one also changes what
// searchLength accepts.
TEST(SearchLength, RawValuesAreTheLabelsAndOnlyExactTextNamesACase) {
    using Resolver::SearchLength;
    EXPECT_EQ(Resolver::allSearchLengths,
              (std::array{SearchLength::any, SearchLength::medium, SearchLength::long_}));
    EXPECT_EQ(Resolver::rawValue(SearchLength::any), "Any Length");
    // The escape takes exactly four hex digits, so this is an en dash followed by 20. The same
    // label with a plain hyphen is refused below.
    EXPECT_EQ(Resolver::rawValue(SearchLength::medium), QString::fromUtf8("4\u201320 min"));
    EXPECT_EQ(Resolver::rawValue(SearchLength::long_), "Over 20 min");
    for (SearchLength length : Resolver::allSearchLengths)
        EXPECT_EQ(Resolver::searchLength(Resolver::rawValue(length)), length);
    // Case, a trailing blank and a shortened name all count as different; there is no default for
    // unknown text.
    for (const char* other : {"any length", "4-20 min", "Over 20 min ", "", "long"})
        EXPECT_EQ(Resolver::searchLength(other), std::nullopt) << other;
}

// Channel and isPage are left out of the comparison. A test that cares about them has to check
// them one by one, as comparing two listings won't reveal a difference.
TEST(Listing, EqualityLooksAtTitleAndRowsOnly) {
    const Resolver::Listing a{"T", "C", {row("dQw4w9WgXcQ", "x")}, false};
    EXPECT_EQ(a, (Resolver::Listing{"T", "other", {row("dQw4w9WgXcQ", "x")}, true}));
    EXPECT_NE(a, (Resolver::Listing{"U", "C", {row("dQw4w9WgXcQ", "x")}, false}));
    EXPECT_NE(a, (Resolver::Listing{"T", "C", {row("dQw4w9WgXcQ", "y")}, false}));
}
