// Searching: the filters kept in the user defaults and searching again when
// they change, a failed search keeping the previous results, and searches
// that overlap, where only the newest one shows.
#include "ModelFixture.h"
#include "Platform/Testing/QtPrinters.h"

namespace orvane::testing {
namespace {

// Without a length filter, a plain search goes out as a "search" request and a newest-first one as
// a "list" request that carries a results-page address. The tests therefore prepare answers for
// each kind and count the two separately.
class SearchTest : public ModelFixture {
protected:
    // The entries array is made explicitly, so an empty list of ids still gives an answer with an
    // "entries" array, which means no results and not a failure.
    static json::Value rows(std::initializer_list<const char*> ids) {
        json::Value entries = json::Value::array();
        for (const char* id : ids)
            entries.push_back({{"id", id}, {"title", std::string("Title ") + id}});
        return json::Value{{"entries", entries}};
    }
    static QStringList ids(const std::vector<SearchResult>& results) {
        QStringList out;
        for (const SearchResult& r : results)
            out.push_back(r.id);
        return out;
    }
    // The results-page address a newest-first search of query asks for.
    QString newestAddress(const QString& query) {
        // The address is learned by running a real search for "probe" and swapping that word in
        // the url that was sent, so no test has to know how the address is built. Newest-first
        // must already be on, or no "list" request exists to read. The query is put in as it
        // stands, so it must be a word that needs no escaping. Each call adds a request of its
        // own, so take any count to compare against after the last call.
        PlayerModel& m = *model;
        answerResult("list", rows({}));
        runSearch(QStringLiteral("probe"));
        const std::string url = sent("list").back()["url"].get<std::string>();
        EXPECT_FALSE(m.searching());
        return QString::fromStdString(url).replace(QStringLiteral("probe"), query);
    }
    // Returns only when the search has finished. Tests that need two searches in flight call the
    // model's search directly.
    void runSearch(const QString& query) { waitForTask(model->search(query)); }
    std::size_t requestsSent() const { return sent("search").size() + sent("list").size(); }
};

TEST_F(SearchTest, FiltersAreReadAtCreationAndWrittenOnEveryAssignment) {
    struct Case {
        // An empty optional means the key is removed from the defaults, not stored as null.
        std::optional<json::Value> length, newest;
        Resolver::SearchLength expectedLength;
        bool expectedNewest;
    };
    // The stored text must match exactly: with the en dash "4–20 min" is medium, with a plain
    // hyphen it is unknown and falls back to any, as the number 2 does. The two keys are read
    // apart, so the hyphen row still gets its newest flag.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, Resolver::SearchLength::any, false},
        {json::Value("Over 20 min"), json::Value(true), Resolver::SearchLength::long_, true},
        {json::Value("4\u201320 min"), json::Value(false), Resolver::SearchLength::medium, false},
        {json::Value("4-20 min"), json::Value(true), Resolver::SearchLength::any, true},
        {json::Value(2), std::nullopt, Resolver::SearchLength::any, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length ? c.length->dump() : "absent");
        if (c.length)
            defaults->setRaw(QStringLiteral("searchLength"), *c.length);
        else
            defaults->remove(QStringLiteral("searchLength"));
        if (c.newest)
            defaults->setRaw(QStringLiteral("searchNewest"), *c.newest);
        else
            defaults->remove(QStringLiteral("searchNewest"));
        // Filters are read when a model is created, so each case needs a new model, made after its
        // defaults are written.
        model.reset();
        PlayerModel& m = makeModel();
        EXPECT_EQ(m.searchLength(), c.expectedLength);
        EXPECT_EQ(m.searchNewest(), c.expectedNewest);
    }

    // Without a query, a change only writes the default, also for the value
    // it already has.
    PlayerModel& m = *model;
    // The last case left the model at any and false. With both keys removed, assigning those same
    // values shows that the write happens even when nothing changes.
    defaults->remove(QStringLiteral("searchLength"));
    defaults->remove(QStringLiteral("searchNewest"));
    m.setSearchLength(Resolver::SearchLength::any);
    m.setSearchNewest(false);
    settle();
    EXPECT_EQ(defaults->lookup<QString>(QStringLiteral("searchLength")).value,
              QStringLiteral("Any Length"));
    EXPECT_EQ(defaults->lookup<bool>(QStringLiteral("searchNewest")).value, false);
    m.setSearchLength(Resolver::SearchLength::long_);
    EXPECT_EQ(defaults->lookup<QString>(QStringLiteral("searchLength")).value,
              QStringLiteral("Over 20 min"));
    // Gives a search that was wrongly started time to send its request before the count is
    // checked.
    settle();
    EXPECT_EQ(requestsSent(), 0u);
}

TEST_F(SearchTest, ChangingAFilterSearchesTheLastQueryAgain) {
    PlayerModel& m = makeModel();
    // The two request kinds answer with different ids, so the results shown tell which request
    // they came from.
    answerResult("search", rows({"aaaaaaaaaaa"}));
    answerResult("list", rows({"bbbbbbbbbbb"}));
    m.submit(QStringLiteral("cats"));
    // searching() is also false before a search has begun, so the wait asks for results as well.
    ASSERT_TRUE(waitUntil([&] { return !m.searchResults().empty() && !m.searching(); }));
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("aaaaaaaaaaa")});

    m.setSearchNewest(true);
    ASSERT_TRUE(waitUntil([&] { return sent("list").size() == 1 && !m.searching(); }));
    EXPECT_TRUE(QString::fromStdString(sent("list")[0]["url"].get<std::string>())
                    .contains(QStringLiteral("search_query=cats")));
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("bbbbbbbbbbb")});
    EXPECT_EQ(m.lastQuery(), QStringLiteral("cats"));

    // The same value again still searches; the page shown plays no part.
    m.setPage(LibraryPage::home());
    // The flag is already true here, so only the request count, going from 1 to 2, can show that a
    // second search ran.
    m.setSearchNewest(true);
    EXPECT_TRUE(waitUntil([&] { return sent("list").size() == 2 && !m.searching(); }));
    EXPECT_EQ(defaults->lookup<bool>(QStringLiteral("searchNewest")).value, true);
}

TEST_F(SearchTest, AFailedSearchKeepsThePreviousResults) {
    PlayerModel& m = makeModel();
    answerResult("search", rows({"aaaaaaaaaaa"}));
    runSearch(QStringLiteral("cats"));
    answer("search", json::Value{{"error", "ERROR: network is unreachable"}});
    runSearch(QStringLiteral("dogs"));
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("aaaaaaaaaaa")});
    EXPECT_FALSE(m.searching());
    // The query moves on to the failed one while the results still belong to "cats", so the two
    // need not match after a failure.
    EXPECT_EQ(m.lastQuery(), QStringLiteral("dogs"));
    ASSERT_TRUE(m.error());
    EXPECT_FALSE(m.error()->isEmpty());
    // The banner drops the engine's "ERROR:" prefix, while the log line keeps the message whole
    // behind its own "ERROR search:".
    EXPECT_FALSE(m.error()->contains(QStringLiteral("ERROR:")));
    EXPECT_EQ(logCount(QStringLiteral("ERROR search: ERROR: network is unreachable")), 1);

    // The next search clears the banner as it starts.
    answerResult("search", rows({"ccccccccccc"}));
    runSearch(QStringLiteral("birds"));
    EXPECT_FALSE(m.error());
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("ccccccccccc")});
}

TEST_F(SearchTest, AnOlderSearchThatAnswersLaterNeverReplacesTheNewest) {
    PlayerModel& m = makeModel();
    // This has to come before the addresses are asked for, since they are read from "list"
    // requests. With no query yet, it starts no search itself.
    m.setSearchNewest(true);
    const QString slow = newestAddress(QStringLiteral("slow"));
    const QString fast = newestAddress(QStringLiteral("fast"));
    const QString failing = newestAddress(QStringLiteral("failing"));
    json::Value links = json::Value::object();
    // Slow enough to be seen running after the other has answered, however
    // busy the machine.
    links[slow.toStdString()] = {{"delay", 2.0}, {"result", rows({"sssssssssss"})}};
    // Answers are keyed by full address, which lets searches in flight at the same time have their
    // own result and delay.
    links[fast.toStdString()] = {{"result", rows({"fffffffffff"})}};
    links[failing.toStdString()] = {{"delay", 0.8}, {"error", "ERROR: slow failure"}};
    writeJson(QStringLiteral("catalogue.json"), json::Value{{"links", links}});

    // The slow older search answers after the newer one.
    const std::size_t before = sent("list").size();
    m.search(QStringLiteral("slow"));
    // The slow request must have gone out before the newer search starts, or the two would not
    // overlap.
    ASSERT_TRUE(waitUntil([&] { return sent("list").size() == before + 1; }));
    m.search(QStringLiteral("fast"));
    ASSERT_TRUE(waitUntil([&] { return !m.searching(); }));
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("fffffffffff")});
    // Longer than the slow answer's delay of 2 seconds, so that answer has had time to arrive and
    // be dropped when the results are checked again.
    settle(2400);
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("fffffffffff")});
    EXPECT_EQ(m.lastQuery(), QStringLiteral("fast"));
    EXPECT_FALSE(m.searching());

    // The older one answers first: the newest is still running.
    m.search(QStringLiteral("fast"));
    m.search(QStringLiteral("slow"));
    // Two requests from the first part and two from this one make four.
    ASSERT_TRUE(waitUntil([&] { return sent("list").size() == before + 4; }));
    // Long enough for the fast answer to come in, and far shorter than the slow one's 2 seconds,
    // so searching() must still be true for the newest.
    settle(300);
    EXPECT_TRUE(m.searching());
    ASSERT_TRUE(waitUntil([&] { return !m.searching(); }));
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("sssssssssss")});

    // An older failure is logged but shows no banner.
    m.search(QStringLiteral("failing"));
    ASSERT_TRUE(waitUntil([&] { return sent("list").size() == before + 5; }));
    m.search(QStringLiteral("fast"));
    // The log line proves that the older failure has arrived. Checking for a missing banner before
    // that would prove nothing.
    ASSERT_TRUE(waitUntil(
        [&] { return logCount(QStringLiteral("ERROR search: ERROR: slow failure")) == 1; }));
    settle();
    EXPECT_FALSE(m.error());
    EXPECT_FALSE(m.searching());
    EXPECT_EQ(ids(m.searchResults()), QStringList{QStringLiteral("fffffffffff")});
}

} // namespace
} // namespace orvane::testing
