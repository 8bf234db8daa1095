// Links sent from a phone: add requests written by the fake phone, carried
// out through the fake resolver engine, answered in the Status area.
#include "ChildProcess.h"
#include "FixturePaths.h"
#include "SyncFixture.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using State = sync::SyncStatus::State;

class SyncAddTest : public SyncTest {
protected:
    void SetUp() override {
        make();
        folder.create();
    }
    std::string request(std::vector<std::string> args) const {
        std::vector<std::string> argv{fixtures::pythonInterpreter().string(),
                                      (fixtures::fixturesDir() / "fake_phone.py").string(),
                                      "request",
                                      root.string(),
                                      "--kind",
                                      "add"};
        argv.insert(argv.end(), args.begin(), args.end());
        const fixtures::CommandResult result = fixtures::runCommand(argv);
        EXPECT_EQ(result.exitCode, 0);
        return result.output.substr(0, 36);
    }
    std::optional<sync::SyncStatus> status(const std::string& id) const {
        return sync::SyncIO::read<sync::SyncStatus>(folder.statusFile(*sync::Uuid::parse(id)));
    }
    // Polls until the add task is over: the request is no longer worked on.
    void settle(const std::string& id) {
        poll();
        ASSERT_TRUE(testing::waitUntil([&] {
            const auto answer = status(id);
            return answer && (answer->state != State::working ||
                              engine->saved().requests.contains(QString::fromStdString(id)));
        }));
        // The poll that the add task's end asked for writes what follows.
        poll();
    }
};

TEST_F(SyncAddTest, OnlyWebLinksAndVideoIDsAreActedOn) {
    for (const char* text : {"file:///etc/passwd", "data:text/html,<b>x</b>",
                             "orvane-dash://127.0.0.1/x", "javascript:alert(1)", "hello there"}) {
        SCOPED_TRACE(text);
        const std::string id = request({"--url", text});
        settle(id);
        const auto answer = status(id);
        EXPECT_EQ(answer->state, State::failed);
        EXPECT_EQ(answer->message, "That isn't a link to a video.");
        EXPECT_EQ(answer->title, text);
    }
    EXPECT_TRUE(engineFolder.sent().empty());
    EXPECT_TRUE(library->entries().isEmpty());
}

TEST_F(SyncAddTest, APlaylistAddsItsFirstFiftyToACollectionAndUpNext) {
    json::Value entries = json::Value::array();
    for (int i = 0; i < 120; ++i) {
        char key[12];
        std::snprintf(key, sizeof key, "video%06d", i);
        entries.push_back({{"id", key}, {"title", std::string("Video ") + key}, {"duration", 60}});
    }
    engineFolder.answerResult("list", {{"title", "Mix"}, {"entries", entries}});
    video("video000001");
    upNext({"video000001"});
    const QUuid films = collection("Films", {});
    const std::string id =
        request({"--url", "https://www.youtube.com/playlist?list=PLmix", "--up-next",
                 "--collection", json::uuidText(films).toStdString()});
    settle(id);
    // Tracked now; its sends may already have begun (and failed: nothing
    // here can copy these videos), so the status names the videos.
    const std::vector<std::string> ids = status(id)->videos;
    ASSERT_EQ(ids.size(), 50u) << status(id)->message.value_or("");
    EXPECT_EQ(ids.front(), "video000000");
    EXPECT_EQ(ids.back(), "video000049");
    EXPECT_EQ(library->entries().size(), 50);
    const auto mix = library->collection(library->createCollection("mix"));
    EXPECT_EQ(mix->name, "Mix");
    EXPECT_EQ(mix->videos.size(), 50);
    EXPECT_EQ(library->collection(films)->videos.size(), 50);
    // Already queued: keeps its place; the others follow.
    ASSERT_EQ(library->org().upNext.size(), 50);
    EXPECT_EQ(library->org().upNext.front(), "video000001");
    EXPECT_EQ(library->org().upNext[1], "video000000");
    EXPECT_EQ(engine->saved().reasons.at("video000000"), "Asked for from Phone");
    EXPECT_EQ(status(id)->title, "50 videos");
}

TEST_F(SyncAddTest, AResolverFailureFailsTheRequestWithItsText) {
    engineFolder.answer("list",
                        {{"error", "ERROR: [youtube:tab] PLgone: This playlist does not exist"}});
    const std::string id = request({"--url", "https://www.youtube.com/playlist?list=PLgone"});
    settle(id);
    const auto answer = status(id);
    EXPECT_EQ(answer->state, State::failed);
    EXPECT_TRUE(answer->message && !answer->message->empty());
    EXPECT_TRUE(library->entries().isEmpty());
    EXPECT_TRUE(engine->incoming().empty());
}

TEST_F(SyncAddTest, AnAddCutShortByAQuitIsCarriedOutAgain) {
    // Slow enough that the application quits while the link is resolved.
    engineFolder.answer(
        "list",
        {{"delay", 2},
         {"result", {{"title", ""}, {"entries", json::Value::array({{{"id", "video000000"}}})}}}});
    const std::string id = request({"--url", "https://www.youtube.com/playlist?list=PLone"});
    poll();
    EXPECT_EQ(status(id)->state, State::working);
    ASSERT_EQ(engine->incoming().size(), 1u);
    // Quit before the add task ran: the next start takes it up again.
    make();
    settle(id);
    EXPECT_THAT(status(id)->videos, ElementsAre("video000000"));
    EXPECT_TRUE(library->contains("video000000"));
    // A list without a title makes no collection.
    EXPECT_EQ(library->userCollections().size(), 0u);
}

} // namespace
} // namespace orvane
