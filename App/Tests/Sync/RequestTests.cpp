// The phones' requests, written by the fake phone, and the desktop's
// answers in the Status area.
#include "ChildProcess.h"
#include "FixturePaths.h"
#include "SyncFixture.h"

#include <QSignalSpy>

namespace orvane {
namespace {

using sync::SyncStatus;
using ::testing::ElementsAre;
using State = sync::SyncStatus::State;

// The areas are not made here. Tests call request() both before and after folder.create(), so the
// fake phone has to manage without them.
class SyncRequestTest : public SyncTest {
protected:
    void SetUp() override { make(); }

    // Puts the shared folder's path behind the subcommand: {"request", "--kind", "send"} runs the
    // script as "request <root> --kind send". The list must not be empty, since its first element
    // is taken unchecked.
    std::vector<std::string> phoneCommand(std::vector<std::string> args) const {
        std::vector<std::string> argv{fixtures::pythonInterpreter().string(),
                                      (fixtures::fixturesDir() / "fake_phone.py").string()};
        argv.push_back(args.front());
        argv.push_back(root.string());
        argv.insert(argv.end(), args.begin() + 1, args.end());
        return argv;
    }
    // The phone writes a request; its id.
    std::string request(std::vector<std::string> args) const {
        args.insert(args.begin(), "request");
        const fixtures::CommandResult result = fixtures::runCommand(phoneCommand(args));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(result.exitCode, 0);
        std::string id = result.output;
        // The script prints the id as a line; the line break must go before the id is parsed or
        // used as a key.
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        return id;
    }
    // Needs a well-formed id, because the parse result is used unchecked.
    std::optional<SyncStatus> status(const std::string& id) const {
        return sync::SyncIO::read<SyncStatus>(folder.statusFile(*sync::Uuid::parse(id)));
    }
    // Positive seconds lie in the past, counted from the test's clock.
    static std::string isoAgo(Date now, double seconds) {
        return sync::formatSyncTime(SyncTimes::toSyncTime(now.addingSeconds(-seconds)));
    }
};

TEST_F(SyncRequestTest, EachKindIsAnsweredOnce) {
    video("aaaaaaaaaaa");
    // The escape ends at the apostrophe, which is no hex digit, so the name holds a single control
    // character. The reason checked below must come out without it.
    const std::string send = request(
        {"--kind", "send", "--video", "aaaaaaaaaaa", "--name", std::string("Bob\x07's phone")});
    // A send that names no video is no failure: it is answered ready with an empty list.
    const std::string sendNothing = request({"--kind", "send"});
    // Values out of range are held, not refused: a count of 99 becomes 10 and a limit of 1e12
    // becomes 9e9. The entry that is no UUID is dropped and the other is stored in upper case.
    const std::string rules = request(
        {"--kind", "rules", "--rules",
         R"({"upNextCount":99,"collections":["not-a-uuid","0f8fad5b-d9cb-469f-a165-70867728950e"],)"
         R"("removeFinished":false,"limitGB":1e12,"acceptLinks":true})"});
    folder.create();
    poll();

    const auto sent = status(send);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->state, State::ready);
    EXPECT_EQ(sent->title, std::nullopt);
    EXPECT_THAT(sent->videos, ElementsAre("aaaaaaaaaaa"));
    EXPECT_EQ(engine->saved().reasons.at("aaaaaaaaaaa"), "Sent from Bob's phone");
    EXPECT_TRUE(status(sendNothing)->videos.empty());

    const auto changed = status(rules);
    EXPECT_EQ(changed->state, State::ready);
    EXPECT_EQ(changed->title, "Rules changed");
    const sync::SyncRules& now = engine->saved().rules;
    EXPECT_EQ(now.upNextCount, 10);
    EXPECT_EQ(now.limitGB, 9e9);
    EXPECT_FALSE(now.removeFinished);
    EXPECT_THAT(now.collections, ElementsAre("0F8FAD5B-D9CB-469F-A165-70867728950E"));

    // Taken back later from the desktop: the finished send request is not
    // carried out again, nor after a restart.
    engine->markUnsent({"aaaaaaaaaaa"});
    poll();
    // A new engine has nothing in memory, so that the request is finished has to be known from
    // what was stored.
    make();
    poll();
    EXPECT_FALSE(engine->saved().manual.contains("aaaaaaaaaaa"));
}

// The lower ends of the ranges: a count of -4 becomes 0 and a limit of -1e12 becomes -9e9. The
// phone's acceptLinks is passed over while the rest of the same record is applied.
TEST_F(SyncRequestTest, RulesFromAPhoneNeverTurnLinksOn) {
    // A copy: changes to it reach the engine only through setSaved().
    Sync::Saved saved = engine->saved();
    saved.rules.acceptLinks = false;
    engine->setSaved(saved);
    request({"--kind", "rules", "--rules",
             R"({"upNextCount":-4,"collections":[],"removeFinished":true,"limitGB":-1e12,)"
             R"("acceptLinks":true})"});
    folder.create();
    poll();
    EXPECT_FALSE(engine->saved().rules.acceptLinks);
    EXPECT_EQ(engine->saved().rules.upNextCount, 0);
    EXPECT_EQ(engine->saved().rules.limitGB, -9e9);
}

TEST_F(SyncRequestTest, LinksTurnedOffFailOnceAndStayFailed) {
    Sync::Saved saved = engine->saved();
    saved.rules.acceptLinks = false;
    engine->setSaved(saved);
    const std::string add = request({"--kind", "add", "--url", "https://example.com/v"});
    folder.create();
    poll();
    const auto refused = status(add);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->state, State::failed);
    EXPECT_EQ(refused->title, "https://example.com/v");
    EXPECT_EQ(refused->message, "Turned off in Orvane on " + engine->deviceName().toStdString());
    // Allowing links again must not revive the request. The copy dates from before the poll, so
    // the answer has to stand even with the earlier saved state put back.
    saved.rules.acceptLinks = true;
    engine->setSaved(saved);
    poll();
    EXPECT_EQ(status(add)->state, State::failed);
    EXPECT_TRUE(engine->incoming().empty());
}

// The limit is exclusive: fourteen days and one second is expired, exactly fourteen days is still
// served. The test's clock moves only when told to, so the edge case does not expire while the
// phone's processes run.
TEST_F(SyncRequestTest, ExpiryDeletesOldRequestsAndForgetsThem) {
    folder.create();
    const Date now = clock.now();
    const std::string old = request({"--kind", "send", "--created", isoAgo(now, 14 * day + 1)});
    const std::string edge = request({"--kind", "send", "--created", isoAgo(now, 14 * day)});
    // A tracked request from before, now expired: its tracking goes too.
    const std::string tracked = request(
        {"--kind", "add", "--url", "https://example.com/v", "--created", isoAgo(now, 15 * day)});
    video("aaaaaaaaaaa");
    Sync::Saved saved = engine->saved();
    // Tracking is kept under the request's id and lists the videos it waits for. It is planted
    // here directly, without resolving a link.
    saved.requests[QString::fromStdString(tracked)] = {"aaaaaaaaaaa"};
    engine->setSaved(saved);
    // An expired request takes its status along, even one with no fields in it.
    writeFile(folder.statusFile(*sync::Uuid::parse(old)), "{}");
    poll();
    EXPECT_FALSE(exists(folder.requestFile(*sync::Uuid::parse(old))));
    EXPECT_FALSE(exists(folder.statusFile(*sync::Uuid::parse(old))));
    EXPECT_FALSE(exists(folder.requestFile(*sync::Uuid::parse(tracked))));
    EXPECT_FALSE(exists(folder.statusFile(*sync::Uuid::parse(tracked))));
    EXPECT_TRUE(engine->saved().requests.empty());
    EXPECT_TRUE(exists(folder.requestFile(*sync::Uuid::parse(edge))));
    EXPECT_EQ(status(edge)->state, State::ready);
}

// A request stays "working" as long as a missing video can still arrive, and fails once one no
// longer can. With several videos the title is their number, and the message gives the reason the
// missing one waits.
TEST_F(SyncRequestTest, TrackedRequestsFollowTheirVideos) {
    video("aaaaaaaaaaa", 3 * hour);
    video("bbbbbbbbbbb", 3 * hour);
    video("ccccccccccc", 3 * hour);
    const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    Sync::Saved saved = engine->saved();
    saved.requests[QString::fromStdString(id)] = {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"};
    saved.rules.limitGB = 1;
    engine->setSaved(saved);
    // Two arrive; the third waits automatically, over the limit.
    sent("aaaaaaaaaaa");
    sent("bbbbbbbbbbb");
    upNext({"ccccccccccc"});
    folder.create();
    poll();
    auto answer = status(id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->state, State::working);
    EXPECT_EQ(answer->title, "3 videos");
    EXPECT_EQ(answer->message, "over your 1 GB limit");

    // Nothing changed: one write only.
    const auto written = std::filesystem::last_write_time(folder.statusFile(answer->id));
    // Time moves on while the videos stay as they are, so a status rewritten merely because a poll
    // ran would show in the file's time.
    clock.advance(std::chrono::seconds(4));
    poll();
    EXPECT_EQ(std::filesystem::last_write_time(folder.statusFile(answer->id)), written);

    // Taken out of Up Next: the third can no longer arrive.
    upNext({});
    poll();
    answer = status(id);
    EXPECT_EQ(answer->state, State::failed);
    EXPECT_EQ(answer->message, "Taken back on the Mac");
    // A final answer ends the tracking, so later polls have nothing left to follow.
    EXPECT_TRUE(engine->saved().requests.empty());
}

// Two requests with one video each, so one poll has to keep their outcomes apart. With a single
// video the title is the video's own.
TEST_F(SyncRequestTest, AllVideosPresentIsReadyAndAFailedSendFailsTheRequest) {
    video("aaaaaaaaaaa");
    video("bbbbbbbbbbb");
    const std::string ready = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const std::string failing = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    Sync::Saved saved = engine->saved();
    saved.requests[QString::fromStdString(ready)] = {"aaaaaaaaaaa"};
    saved.requests[QString::fromStdString(failing)] = {"bbbbbbbbbbb"};
    engine->setSaved(saved);
    sent("aaaaaaaaaaa");
    engine->markSent({"aaaaaaaaaaa", "bbbbbbbbbbb"}, "Asked for from Phone");
    poll();
    EXPECT_EQ(status(ready)->state, State::ready);
    EXPECT_EQ(status(ready)->title, "Title aaaaaaaaaaa");
    // The send of the other one fails: no engine answer for its copy.
    ASSERT_TRUE(testing::waitUntil([&] { return engine->failed().contains("bbbbbbbbbbb"); }));
    // A failed send reaches the phone only through the next poll, which turns it into a status
    // with the same message.
    poll();
    EXPECT_EQ(status(failing)->state, State::failed);
    EXPECT_EQ(status(failing)->message, engine->failed().at("bbbbbbbbbbb").toStdString());
    EXPECT_TRUE(engine->saved().requests.empty());
}

// Carrying out a request and writing its answer are separate steps. When only the second fails,
// the next poll has to repeat that step alone.
TEST_F(SyncRequestTest, AStatusWriteThatFailsIsTriedAgainWithoutRunningTheRequestTwice) {
    video("aaaaaaaaaaa");
    const std::string send = request({"--kind", "send", "--video", "aaaaaaaaaaa"});
    folder.create();
    // A directory where the status belongs: its write fails.
    std::filesystem::create_directory(folder.statusFile(*sync::Uuid::parse(send)));
    poll();
    EXPECT_FALSE(status(send));
    // Taking the video back between the polls makes a second run visible: it would put the video
    // back among the manual ones.
    engine->markUnsent({"aaaaaaaaaaa"});
    // remove() deletes a directory only when it is empty, which also holds the failed write to
    // leaving nothing inside.
    std::filesystem::remove(folder.statusFile(*sync::Uuid::parse(send)));
    poll();
    // Answered now, and not carried out again: the video stays taken back.
    EXPECT_EQ(status(send)->state, State::ready);
    EXPECT_FALSE(engine->saved().manual.contains("aaaaaaaaaaa"));
}

TEST_F(SyncRequestTest, ThePhoneWaitsForItsAnswer) {
    video("aaaaaaaaaaa");
    const std::string send = request({"--kind", "send", "--video", "aaaaaaaaaaa"});
    // Runs beside the test and ends by itself when the status is one of the two states or its time
    // is up.
    fixtures::ChildProcess phone(
        phoneCommand({"wait", send, "--state", "ready,failed", "--timeout", "20"}));
    folder.create();
    // Each check also polls, because the engine has to answer while the phone is waiting. The
    // limit here is longer than the phone's own 20 seconds, so a phone that gives up is seen by
    // its exit code.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            poll();
            return phone.hasExited();
        },
        25000));
    EXPECT_EQ(phone.wait(), 0);
}

} // namespace
} // namespace orvane
