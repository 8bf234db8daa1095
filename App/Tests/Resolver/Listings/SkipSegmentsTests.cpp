// Skip segments from the loopback stand-in for the public service: the
// request by hash prefix, the reply's filtering and order, and every failure
// ending in no segments.
#include "ListingsTestSupport.h"
#include "Resolver/SkipSegments.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

// Runs the skip-segment lookup against a loopback server and checks both the request it sends and
// the segments it gives back. SetUp puts the server's address in the environment variable from
// which the resolver takes its service base, and TearDown clears it. A test registers its route
// first, then calls segmentsOf, which runs the lookup to its end, and then compares the result or
// the recorded requests. Replies are built with seg, or written as raw JSON where their shape is
// what goes wrong.
class SkipSegmentsTest : public FixtureServerTest {
protected:
    void SetUp() override {
        FixtureServerTest::SetUp();
        qputenv(Resolver::skipSegmentServiceVariable, server().baseUrl().c_str());
    }
    void TearDown() override { qunsetenv(Resolver::skipSegmentServiceVariable); }

    static json::Value seg(double start, double end, const char* uuid,
                           std::optional<const char*> action = std::nullopt,
                           const char* category = "sponsor") {
        json::Value s{{"segment", {start, end}},
                      {"category", category},
                      {"UUID", uuid},
                      {"videoDuration", 600}};
        // Without an action the key is left out rather than set to null, so the lookup meets a
        // segment that names no action.
        if (action)
            s["actionType"] = *action;
        return s;
    }
    std::vector<SkipSegment> segmentsOf(const char* id) {
        auto outcome = finish(Resolver::sponsorSegments(id));
        EXPECT_FALSE(outcome.error) << "never fails";
        // A missing value turns into one made-up segment, so a check for an empty result can't
        // pass when the lookup gave no value at all.
        return outcome.value.value_or(std::vector<SkipSegment>{{"sentinel", 0, 0, ""}});
    }
};

} // namespace

TEST(SkipSegmentPrefix, IsTheFirstTwoBytesOfTheIdsSHA256InLowerCaseHex) {
    EXPECT_EQ(Resolver::skipSegmentPrefix("dQw4w9WgXcQ"), "5f6b");
    EXPECT_EQ(Resolver::skipSegmentPrefix("aaaaaaaaaaa"), "28cb");
    // The letter is two bytes in UTF-8 (C3 A9) but one unit in UTF-16, so hashing the string's own
    // units would give other digits.
    EXPECT_EQ(Resolver::skipSegmentPrefix(QString::fromUtf8("é")), "4a99") << "of the UTF-8 bytes";
    EXPECT_EQ(Resolver::skipSegmentServiceBase(), "https://sponsor.ajay.app");
}

TEST_F(SkipSegmentsTest, RequestNamesOnlyThePrefixAndTheSixCategories) {
    server().addJsonRoute("/api/skipSegments/5f6b", json::Value::array());
    EXPECT_TRUE(segmentsOf("dQw4w9WgXcQ").empty());
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/skipSegments/5f6b");
    // The whole map is compared, so a parameter added to the request fails here too.
    EXPECT_EQ(requests[0].params, (std::map<std::string, std::string>{
                                      {"categories", R"(["sponsor","selfpromo","interaction",)"
                                                     R"("intro","outro","music_offtopic"])"}}));
    EXPECT_EQ(requests[0].query.find("dQw4w9WgXcQ"), std::string::npos);
}

TEST_F(SkipSegmentsTest, KeepsTheRequestedVideosSkippableSegmentsByStart) {
    // The first entry for the video is the one that counts: were the second merged in, its segment
    // from 0 to 1 would sort to the front. Mute and full segments are dropped by their action,
    // while "skip" and no action are kept. A segment of one or three numbers is left out alone,
    // without spoiling the rest.
    server().addJsonRoute(
        "/api/skipSegments/5f6b",
        {{{"videoID", "other00000A"}, {"segments", {seg(1, 2, "o1")}}},
         {{"videoID", "dQw4w9WgXcQ"},
          {"hash", "5f6b..."},
          {"segments",
           {seg(300, 320, "u1"), seg(10, 40, "u2", "skip", "intro"), seg(5, 6, "mute", "mute"),
            seg(10, 12, "u3", std::nullopt, "music_offtopic"), seg(7, 8, "full", "full"),
            json::Value{{"segment", {1}}, {"category", "sponsor"}, {"UUID", "one"}},
            json::Value{{"segment", {1, 2, 3}}, {"category", "sponsor"}, {"UUID", "three"}}}}},
         {{"videoID", "dQw4w9WgXcQ"}, {"segments", {seg(0, 1, "second entry")}}}});
    // u2 and u3 both start at 10 and stay in the reply's order; the earlier end of u3, 12 against
    // 40, doesn't move it forward.
    EXPECT_EQ(segmentsOf("dQw4w9WgXcQ"), (std::vector<SkipSegment>{{"u2", 10, 40, "intro"},
                                                                   {"u3", 10, 12, "music_offtopic"},
                                                                   {"u1", 300, 320, "sponsor"}}));
    EXPECT_TRUE(segmentsOf("other00000A").empty()) << "a different prefix";
}

TEST_F(SkipSegmentsTest, EveryProblemGivesNoSegments) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    // A segment that would be kept in a sound reply, so the cases using it come out empty because
    // of what surrounds it or the status.
    const std::string good = R"({"segment": [1, 2], "category": "sponsor", "UUID": "u"})";
    const std::vector<Case> cases = {
        {"only other videos", R"([{"videoID": "other00000A", "segments": [)" + good + "]}]", 200},
        {"no UUID",
         R"([{"videoID": "dQw4w9WgXcQ", "segments": [{"segment": [1, 2], "category": "sponsor"}]}])",
         200},
        {"no category",
         R"([{"videoID": "dQw4w9WgXcQ", "segments": [{"segment": [1, 2], "UUID": "u"}]}])", 200},
        {"no segment",
         R"([{"videoID": "dQw4w9WgXcQ", "segments": [{"category": "sponsor", "UUID": "u"}]}])",
         200},
        {"segment of text",
         R"([{"videoID": "dQw4w9WgXcQ", "segments": [{"segment": ["1", "2"], "category": "sponsor", "UUID": "u"}]}])",
         200},
        {"no videoID", R"([{"segments": [)" + good + "]}]", 200},
        {"no segments", R"([{"videoID": "dQw4w9WgXcQ"}])", 200},
        // A bad element elsewhere spoils the whole reply.
        {"other video undecodable",
         R"([{"videoID": "x"}, {"videoID": "dQw4w9WgXcQ", "segments": [)" + good + "]}]", 200},
        {"not JSON", "<html>", 200},
        {"an object", R"({"videoID": "dQw4w9WgXcQ", "segments": []})", 200},
        {"not found", R"([{"videoID": "dQw4w9WgXcQ", "segments": [)" + good + "]}]", 404},
        {"server error", R"([{"videoID": "dQw4w9WgXcQ", "segments": [)" + good + "]}]", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRoutes();
        server().addRoute({.path = "/api/skipSegments/5f6b",
                           .body = c.body,
                           .contentType = "application/json",
                           .status = c.status});
        EXPECT_TRUE(segmentsOf("dQw4w9WgXcQ").empty());
    }
    // Comes last because it replaces the address set by SetUp. The lookup has to read the variable
    // at each call for this to take effect.
    qputenv(Resolver::skipSegmentServiceVariable, "http://127.0.0.1:1");
    EXPECT_TRUE(segmentsOf("dQw4w9WgXcQ").empty()) << "no connection";
}
