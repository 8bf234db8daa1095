// Link confirmation (match, peek) and comments against the fake engine:
// what is sent, how the replies decode, and the row a peek gives.
#include "ListingsTestSupport.h"
#include "Resolver/Comments.h"
#include "Resolver/Confirmation.h"
#include "Resolver/ResolverError.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

using ConfirmationTest = CatalogueEngineFixture;
using ConfirmationWithoutEngineTest = MissingEngineFixture;

// Goes through the JSON decoder instead of filling in the fields by hand, so result() is tested on
// rows as a reply would give them.
Resolver::Peek peekRow(json::Value object) {
    return json::decode<Resolver::Peek>(object);
}

} // namespace

// Neither call tidies its input: blanks and duplicates reach the engine, and the rows come back in
// the engine's order even where that differs from the order of the links.
TEST_F(ConfirmationTest, MatchAndPeekSendTheLinksUnchangedAndKeepTheReplysOrder) {
    // In the second row "extractor" is missing and "type" is null; both have to decode to none.
    answerResult("match", {{"matches",
                            {{{"url", "b"}, {"extractor", "Vimeo"}, {"type", "video"}},
                             {{"url", " a "}, {"type", nullptr}},
                             {{"url", "a"}, {"extractor", "Generic"}, {"type", "any"}}}}});
    // Four links go out and three rows come back, so a caller can't pair them by position and has
    // to go by the url.
    const QStringList links = {" a ", "b", "b", "a"};
    const auto matched = finish(Resolver::match(links, *engine));
    ASSERT_TRUE(matched.value);
    const std::vector<Resolver::Match> expected = {
        {"b", "Vimeo", "video"}, {" a ", std::nullopt, std::nullopt}, {"a", "Generic", "any"}};
    EXPECT_EQ(*matched.value, expected) << "rows as answered: no filtering or reordering";

    answerResult("peek", {{"videos", json::Value::array()}});
    // An empty list is still sent to the engine and not answered on the spot; the list of sent
    // requests below shows it.
    const auto peeked = finish(Resolver::peek({}, *engine));
    ASSERT_TRUE(peeked.value);
    EXPECT_TRUE(peeked.value->empty());

    // The whole list is compared, so this also proves that no further request was made and that
    // the two went out in this order.
    EXPECT_EQ(sent(), (std::vector<json::Value>{
                          {{"op", "match"}, {"urls", {" a ", "b", "b", "a"}}},
                          {{"op", "peek"}, {"urls", json::Value::array()}},
                      }));
}

TEST_F(ConfirmationTest, PeekDecodesEveryField) {
    // The first row fills in each field and adds an unknown key, which must be skipped and not
    // fail the decoding. The second has nothing but its link and an error.
    answerResult("peek", {{"videos",
                           {{{"url", "https://vimeo.com/1"},
                             {"extractor", "Vimeo"},
                             {"id", "1"},
                             {"title", "T"},
                             {"duration", 12.5},
                             {"thumbnail", "https://i.vimeocdn.com/1.jpg"},
                             {"channel", "C"},
                             {"page", "https://vimeo.com/1"},
                             {"live", true},
                             {"ignored", {1, 2}}},
                            {{"url", "https://example.com/x"}, {"error", "Unsupported URL"}}}}});
    const auto outcome =
        finish(Resolver::peek({"https://vimeo.com/1", "https://example.com/x"}, *engine));
    ASSERT_TRUE(outcome.value);
    ASSERT_EQ(outcome.value->size(), 2u);
    const Resolver::Peek& first = (*outcome.value)[0];
    // The fields are set by position, so the order of the values has to follow the declaration of
    // Peek.
    EXPECT_EQ(first, (Resolver::Peek{"https://vimeo.com/1", "Vimeo", "1", "T", 12.5,
                                     "https://i.vimeocdn.com/1.jpg", "C", "https://vimeo.com/1",
                                     true, std::nullopt}));
    EXPECT_EQ((*outcome.value)[1].error, "Unsupported URL");
    EXPECT_EQ((*outcome.value)[1].result(), std::nullopt) << "reported in band, not a failure";
}

// One unusable row or a missing list fails the call as a whole; callers never get the rows that
// did fit.
TEST_F(ConfirmationTest, RepliesThatDoNotFitFailTheWholeCall) {
    struct Case {
        const char* name;
        const char* op;
        json::Value result;
    };
    // Each reply is sound JSON with a single thing wrong. In the first two the list stands under
    // the other operation's key, and "match row without url" has a good row first, so a decoder
    // that kept what fits would be caught.
    const std::vector<Case> cases = {
        {"match without matches", "match", {{"videos", json::Value::array()}}},
        {"peek without videos", "peek", {{"matches", json::Value::array()}}},
        {"match row without url", "match", {{"matches", {{{"url", "a"}}, {{"type", "video"}}}}}},
        {"peek row without url", "peek", {{"videos", {{{"id", "x"}}}}}},
        {"peek live as text", "peek", {{"videos", {{{"url", "a"}, {"live", "yes"}}}}}},
        {"match type as number", "match", {{"matches", {{{"url", "a"}, {"type", 1}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerResult(c.op, c.result);
        const bool isMatch = std::string(c.op) == "match";
        // The two calls give different result types, so only the error, which has the same type in
        // both, is taken out of the outcome.
        const std::exception_ptr error = isMatch ? finish(Resolver::match({"a"}, *engine)).error
                                                 : finish(Resolver::peek({"a"}, *engine)).error;
        // Must stop the test here, because rethrowing a null exception_ptr is undefined.
        ASSERT_TRUE(error);
        EXPECT_THROW(std::rethrow_exception(error), json::DecodeError);
    }
    // An error reported by the engine for the whole request is a ResolverError carrying the
    // engine's text unchanged. An "error" inside a peek row, in contrast, leaves the call
    // successful.
    answer("peek", {{"error", "ERROR: [generic] boom"}});
    const auto failed = finish(Resolver::peek({"a"}, *engine));
    ASSERT_TRUE(failed.errorAs<ResolverError>());
    EXPECT_EQ(failed.errorAs<ResolverError>()->payload(), "ERROR: [generic] boom");
}

// Checks how result() builds the id, title and page of a row from what the peek found, and when it
// gives no row at all.
TEST(PeekResult, MakesTheRowUsersPickFrom) {
    struct Case {
        const char* name;
        json::Value row;
        std::optional<SearchResult> expected;
    };
    // Sets three fields and leaves the others at their defaults. As whole results are compared, a
    // field that result() fills without need fails the case too.
    auto result = [](QString id, QString title, QString channel = {}) {
        SearchResult r;
        r.id = std::move(id);
        r.title = std::move(title);
        r.channel = std::move(channel);
        return r;
    };
    // For another site the id is the extractor's name in lower case, a dot and the site's own id:
    // "Vimeo" and "1" give "vimeo.1".
    SearchResult vimeo = result("vimeo.1", "T", "C");
    vimeo.duration = 30;
    vimeo.isLive = true;
    vimeo.page = "https://vimeo.com/page";
    vimeo.thumbnail = "https://i.vimeocdn.com/1.jpg";
    // Without an extractor the prefix is "web". The link stands in for both the missing title and
    // the missing page.
    SearchResult bare = result("web.7", "https://example.com/watch/7");
    bare.page = "https://example.com/watch/7";
    // When the row has a page, it is preferred to the link as the title: the link here ends in /x
    // and appears nowhere in the result.
    SearchResult pageTitle = result("web.8", "https://example.com/page");
    pageTitle.page = "https://example.com/page";
    // An error rules the row out even if it has an id, and a missing id does so even if it has a
    // title. For the extractor "youtube" the id stays bare, and the page and thumbnail are left
    // out although the reply has them.
    const std::vector<Case> cases = {
        {"error and id", {{"url", "u"}, {"id", "1"}, {"error", "no"}}, std::nullopt},
        {"no id", {{"url", "u"}, {"title", "T"}}, std::nullopt},
        {"other site",
         {{"url", "https://vimeo.com/1"},
          {"extractor", "Vimeo"},
          {"id", "1"},
          {"title", "T"},
          {"channel", "C"},
          {"duration", 30},
          {"live", true},
          {"page", "https://vimeo.com/page"},
          {"thumbnail", "https://i.vimeocdn.com/1.jpg"}},
         vimeo},
        {"no title, no page, no extractor: the link",
         {{"url", "https://example.com/watch/7"}, {"id", "7"}},
         bare},
        {"no title: the page",
         {{"url", "https://example.com/x"}, {"id", "8"}, {"page", "https://example.com/page"}},
         pageTitle},
        {"main-site key: no page or thumbnail",
         {{"url", "https://youtu.be/dQw4w9WgXcQ"},
          {"extractor", "youtube"},
          {"id", "dQw4w9WgXcQ"},
          {"title", "Y"},
          {"page", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
          {"thumbnail", "https://i.ytimg.com/vi/dQw4w9WgXcQ/hq.jpg"},
          {"live", false}},
         result("dQw4w9WgXcQ", "Y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peekRow(c.row).result(), c.expected);
    }
}

// The limit is only passed on to the engine; whatever comes back is kept, here five comments for a
// limit of 3.
TEST_F(ConfirmationTest, CommentsAskForTheWatchPageAndKeepTheWholeAnswer) {
    json::Value many = json::Value::array();
    for (int i = 0; i < 5; ++i)
        many.push_back({{"id", "c" + std::to_string(i)}, {"text", "at 1:0" + std::to_string(i)}});
    // Only the first comment has the optional fields, so the same reply shows that the others
    // decode without them.
    many[0]["is_pinned"] = true;
    many[0]["like_count"] = 12;
    // Zero is a real time, the start of 1970, and must not be taken for a missing one.
    many[0]["timestamp"] = 0;
    answerResult("comments", {{"comments", many}});
    const auto outcome = finish(Resolver::comments("dQw4w9WgXcQ", 3, *engine));
    ASSERT_TRUE(outcome.value);
    ASSERT_EQ(outcome.value->size(), 5u) << "not truncated to the limit";
    EXPECT_EQ((*outcome.value)[0].id, "c0");
    EXPECT_TRUE((*outcome.value)[0].pinned);
    EXPECT_EQ((*outcome.value)[0].likes, 12);
    EXPECT_EQ((*outcome.value)[0].posted, Date::fromUnixSeconds(0));
    EXPECT_EQ((*outcome.value)[4].text, "at 1:04");

    answerResult("comments", {{"comments", json::Value::array()}});
    // The id goes into the address as it is, without percent-encoding: the "&", "=" and blank turn
    // up unchanged in the request checked below.
    const auto none = finish(Resolver::comments("a&b=c d", 100, *engine));
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->empty());

    EXPECT_EQ(sent(), (std::vector<json::Value>{
                          {{"op", "comments"},
                           {"url", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
                           {"limit", 3}},
                          {{"op", "comments"},
                           {"url", "https://www.youtube.com/watch?v=a&b=c d"},
                           {"limit", 100}},
                      }));
}

// The three results have no "comments" list, a second comment without an id, and a like count
// given as text. Each must fail the call and leave no partial list.
TEST_F(ConfirmationTest, OneBadCommentFailsTheCall) {
    for (const json::Value& result :
         {json::Value::object(), json::Value{{"comments", {{{"id", "a"}}, {{"text", "no id"}}}}},
          json::Value{{"comments", {{{"id", "a"}, {"like_count", "many"}}}}}}) {
        answerResult("comments", result);
        const auto outcome = finish(Resolver::comments("dQw4w9WgXcQ", 100, *engine));
        EXPECT_FALSE(outcome.value);
        EXPECT_TRUE(outcome.errorAs<json::DecodeError>()) << result.dump();
    }
}

TEST_F(ConfirmationWithoutEngineTest, MatchPeekAndCommentsNeedTheEngine) {
    // The calls themselves must not throw: each failure arrives in its outcome, so all three are
    // gathered first and then held to the same expectations.
    const std::vector<std::exception_ptr> errors = {
        finish(Resolver::match({"a"}, *engine)).error,
        finish(Resolver::peek({"a"}, *engine)).error,
        finish(Resolver::comments("dQw4w9WgXcQ", 100, *engine)).error,
    };
    for (const std::exception_ptr& error : errors) {
        // Rethrown by hand instead of with EXPECT_THROW, since the kind and payload of the
        // exception are checked as well as its type.
        try {
            std::rethrow_exception(error);
        } catch (const ResolverError& e) {
            EXPECT_EQ(e.kind(), ResolverError::Kind::toolMissing);
            // For a missing tool the payload is the tool's name and not a message.
            EXPECT_EQ(e.payload(), "yt-dlp");
        } catch (...) {
            ADD_FAILURE() << "not a ResolverError";
        }
    }
}
