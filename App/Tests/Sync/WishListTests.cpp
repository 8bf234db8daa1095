// What the engine wants in the folder, what it removes, and how the send
// queue fits automatic videos under the space limit.
#include "SyncFixture.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every test starts with a fresh engine from SetUp(). Tests that look at the queue or at started
// sends go through recordPoll(), since reading the engine after a poll can show a later state.
class SyncWishListTest : public SyncTest {
protected:
    void SetUp() override { make(); }
    // Works on a copy of the saved state and puts all of it back, so marks made earlier in the
    // test are kept.
    void rules(const std::function<void(sync::SyncRules&)>& change) {
        Sync::Saved saved = engine->saved();
        change(saved.rules);
        engine->setSaved(saved);
    }

    // What one poll did, recorded as it did it. A send the poll starts fails
    // soon after (these tests have no engine for the copy), and its end asks
    // for a poll of its own; by the time the wait has seen this poll end, the
    // queue and the video being sent may already be that later poll's.
    struct PollRecord {
        std::optional<std::vector<Sync::Want>> queue; // the first queue it set
        QStringList sends;                             // the videos it started sending
    };
    // The recorder is declared after the record it fills and is destroyed first, so no signal can
    // reach the record once this returns. A queue left empty means no queueChanged came at all,
    // which is different from a queue with no videos; callers check that before reading it.
    PollRecord recordPoll() {
        PollRecord record;
        QObject recorder;
        // Only the first signal counts; later ones may belong to the poll that a failed send asks
        // for.
        QObject::connect(engine.get(), &Sync::queueChanged, &recorder, [&] {
            if (!record.queue)
                record.queue = engine->queue();
        });
        // The signal also comes when a send ends and nothing is being sent, hence the check.
        QObject::connect(engine.get(), &Sync::sendingChanged, &recorder, [&] {
            if (engine->sending())
                record.sends.append(*engine->sending());
        });
        poll();
        return record;
    }
};

// Three automatic places come from Up Next. The finished video and the id outside the library are
// passed over without using one up, so bbbbbbbbbbb, ddddddddddd and eeeeeeeeeee get in and
// fffffffffff does not. The hand-sent video leads the list although it is last in Up Next.
TEST_F(SyncWishListTest, WishListOrderReasonsAndFilters) {
    video("finished000", 600, true, hour);
    video("bbbbbbbbbbb");
    video("ddddddddddd");
    video("eeeeeeeeeee");
    video("fffffffffff");
    video("ggggggggggg");
    video("handsent000");
    upNext({"finished000", "bbbbbbbbbbb", "notinlibrar", "ddddddddddd", "eeeeeeeeeee",
            "fffffffffff", "handsent000"});
    video("member00000");
    const QUuid films = collection("Films", {"ggggggggggg", "bbbbbbbbbbb", "member00000"});
    // The broken id comes first, to show that it is skipped without losing the real collection
    // after it.
    rules([&](sync::SyncRules& r) {
        r.collections = {"not-a-uuid", json::uuidText(films).toStdString()};
    });
    engine->markSent({"handsent000", "notinlibrar"}, "Sent by hand");
    engine->markUnsent({"ggggggggggg"});

    // bbbbbbbbbbb is in both Up Next and Films but is listed once, with the Up Next reason.
    const std::vector<Sync::Wish> wish = engine->wanted();
    EXPECT_THAT(wish, ElementsAre(Sync::Wish{"handsent000", "Sent by hand", true},
                                  Sync::Wish{"bbbbbbbbbbb", "In Up Next", false},
                                  Sync::Wish{"ddddddddddd", "In Up Next", false},
                                  Sync::Wish{"eeeeeeeeeee", "In Up Next", false},
                                  Sync::Wish{"member00000", "In Films", false}));
    // Filters: the taken-back collection member is not wanted, the other
    // member is; the id outside the library never is.
    rules([](sync::SyncRules& r) { r.upNextCount = 0; });
    // With Up Next switched off, bbbbbbbbbbb is still wanted through the collection, and its
    // reason changes to match.
    EXPECT_THAT(wishIDs(), ElementsAre("handsent000", "bbbbbbbbbbb", "member00000"));
    EXPECT_EQ(engine->reason("bbbbbbbbbbb"), "In Films");
    // An id that nothing wants still gets a reason text, so reason() can't be used to ask whether
    // a video is wanted; isWanted() is for that.
    EXPECT_EQ(engine->reason("unknown0000"), "Sent by hand");
    EXPECT_FALSE(engine->isWanted("ggggggggggg"));
    // Sending by hand brings a taken-back video back.
    engine->markSent({"ggggggggggg"}, "Sent by hand");
    EXPECT_TRUE(engine->isWanted("ggggggggggg"));
}

// Each row sets up one video with a copy in the folder, polls once and checks whether the copy
// stays. The rows at 23 and 25 hours sit on either side of a one-day grace after finishing, which
// the removeFinished rule switches on. Up Next keeps a finished video in that time only while its
// count is above 0.
TEST_F(SyncWishListTest, CleanUpTable) {
    // finishedAgo is in seconds and matters only when finished is set; stays is the expected
    // result.
    struct Case {
        const char* name;
        bool finished;
        double finishedAgo;
        bool handSent;
        bool inUpNext;
        std::int64_t upNextCount;
        bool removeFinished;
        bool declined;
        bool stays;
    };
    const Case cases[] = {
        {"hand-sent, finished 25 h ago", true, 25 * hour, true, false, 3, true, false, false},
        {"hand-sent, finished 23 h ago", true, 23 * hour, true, false, 3, true, false, true},
        {"hand-sent, finished 25 h ago, rule off", true, 25 * hour, true, false, 3, false, false,
         true},
        {"Up Next, finished an hour ago, in scope", true, hour, false, true, 3, true, false, true},
        {"Up Next, finished, count 0", true, hour, false, true, 0, true, false, false},
        {"Up Next, finished 2 days ago", true, 2 * day, false, true, 3, true, false, false},
        {"Up Next, taken back", false, 0, false, true, 3, true, true, false},
        {"not wanted at all", false, 0, false, false, 3, true, false, false},
        {"Up Next, unfinished", false, 0, false, true, 3, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = "vvvvvvvvvvv";
        // All rows use the same id, so the library entry and what the engine remembers of it are
        // cleared before the next row.
        library->remove(id);
        engine->forget(id);
        video(id, 600, c.finished, c.finishedAgo);
        upNext(c.inUpNext ? QStringList{id} : QStringList{});
        rules([&](sync::SyncRules& r) {
            r.upNextCount = c.upNextCount;
            r.removeFinished = c.removeFinished;
        });
        // The copy arrived before the video was finished.
        sent(id, 1000, c.finishedAgo + hour);
        if (c.handSent)
            engine->markSent({id}, "Sent by hand");
        // The id goes straight into the saved list instead of through markUnsent(), so removing
        // the copy is left to the poll.
        if (c.declined) {
            Sync::Saved saved = engine->saved();
            saved.declined.append(id);
            engine->setSaved(saved);
        }
        poll();
        // An expired hand-sent video is not sent straight back.
        EXPECT_EQ(engine->sending(), std::nullopt);
        // The engine's own view and the record on disk have to agree.
        EXPECT_EQ(engine->isSent(id), c.stays);
        EXPECT_EQ(exists(folder.metaFile(id.toStdString())), c.stays);
        // Only the first row gets here. If the mark stayed, the video would still be wanted and a
        // later poll would send it again.
        if (c.handSent && !c.stays) {
            EXPECT_FALSE(engine->saved().manual.contains(id));
        }
    }
}

// The video was finished three days ago, well past the day of grace, but its copy arrived only
// now. In the table above the copy is an hour older than the finish, and there the video does
// expire.
TEST_F(SyncWishListTest, HandSentAfterFinishingIsNotExpiredAtOnce) {
    video("aaaaaaaaaaa", 600, true, 3 * day);
    sent("aaaaaaaaaaa", 1000, 0);
    engine->markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    EXPECT_TRUE(engine->isSent("aaaaaaaaaaa"));
    EXPECT_TRUE(engine->saved().manual.contains("aaaaaaaaaaa"));
}

// The video sent by hand goes first and is never held, even with 14.5 of the 15 GB taken. The two
// automatic videos with a length are held but keep their places in the queue. The one of length 0
// is let through. bigbigbigbi is not queued, since its copy is already there.
TEST_F(SyncWishListTest, QueueHoldsAutomaticVideosOverTheLimit) {
    // 14.5 GB in the folder, by hand.
    video("bigbigbigbi");
    sent("bigbigbigbi", 14'500'000'000);
    engine->markSent({"bigbigbigbi"}, "Sent by hand");
    video("onehour0000", hour);
    video("twentymin00", 20 * 60);
    video("zerozerozer", 0);
    video("handthreehr", 3 * hour);
    engine->markSent({"handthreehr"}, "Sent by hand");
    upNext({"onehour0000", "twentymin00", "zerozerozer"});
    const PollRecord polled = recordPoll();
    ASSERT_TRUE(polled.queue);
    EXPECT_THAT(
        *polled.queue,
        ElementsAre(
            Sync::Want{"handthreehr", "Sent by hand", true, std::nullopt},
            Sync::Want{"onehour0000", "In Up Next", false, QString("over your 15 GB limit")},
            Sync::Want{"twentymin00", "In Up Next", false, QString("over your 15 GB limit")},
            Sync::Want{"zerozerozer", "In Up Next", false, std::nullopt}));
}

// With 14 GB in the folder, a one-hour video must still fit under the 15 GB limit, so an hour may
// be counted as 1 GB at most. The one-second video after it is there to follow a full folder, but
// its own state is not checked.
TEST_F(SyncWishListTest, ExactlyAtTheLimitIsNotHeld) {
    video("bigbigbigbi");
    sent("bigbigbigbi", 14'000'000'000);
    engine->markSent({"bigbigbigbi"}, "Sent by hand");
    video("onehour0000", hour);
    video("onemore0000", 1);
    upNext({"onehour0000", "onemore0000"});
    const PollRecord polled = recordPoll();
    ASSERT_TRUE(polled.queue);
    ASSERT_GE(polled.queue->size(), 1u);
    EXPECT_EQ((*polled.queue)[0].id, "onehour0000");
    EXPECT_EQ((*polled.queue)[0].held, std::nullopt);
}

// A failed video is still wanted and has no copy, yet polls leave it out of the queue until
// retry() clears the failure.
TEST_F(SyncWishListTest, FailedVideosWaitForRetry) {
    video("aaaaaaaaaaa");
    engine->markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    // The send starts and fails at once (there is no engine for the copy).
    ASSERT_TRUE(testing::waitUntil([&] { return engine->failed().contains("aaaaaaaaaaa"); }));
    // The failure can be noted before the send is over, and the next poll should find the engine
    // idle.
    ASSERT_TRUE(testing::waitUntil([&] { return !engine->sending(); }));
    poll();
    EXPECT_THAT(engine->queue(), IsEmpty());
    EXPECT_FALSE(engine->progress("aaaaaaaaaaa"));
    engine->retry("aaaaaaaaaaa");
    EXPECT_FALSE(engine->failed().contains("aaaaaaaaaaa"));
    // The exact list also shows that the retry starts the send once within that poll, not twice.
    EXPECT_EQ(recordPoll().sends, QStringList{"aaaaaaaaaaa"});
}

// An id the library doesn't know is dropped from the marks, but the state file must still be
// written by the end of the poll.
TEST_F(SyncWishListTest, MarkSentOutsideTheLibraryStillSaves) {
    engine->markSent({"notinlibrar"}, "Sent by hand");
    EXPECT_TRUE(engine->saved().manual.isEmpty());
    poll();
    EXPECT_TRUE(QFileInfo::exists(engine->savedPath()));
}

// A video can have four files: the copy, its thumbnail, its record, and a hidden placeholder named
// with a leading dot and ".icloud" at the end. All of them must go, whichever exist side by side.
TEST_F(SyncWishListTest, TakingBackRemovesEveryFileOfTheVideo) {
    video("aaaaaaaaaaa");
    const auto record = sent("aaaaaaaaaaa");
    writeFile(folder.videos() / ("." + record.file + ".icloud"), "p");
    writeFile(folder.thumbnail("aaaaaaaaaaa"), "jpg");
    engine->markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    engine->markUnsent({"aaaaaaaaaaa"});
    // The engine's answer changes at once; the files are only checked after the next poll.
    EXPECT_FALSE(engine->isSent("aaaaaaaaaaa"));
    poll();
    for (const auto& path :
         {folder.video(record.file), folder.videos() / ("." + record.file + ".icloud"),
          folder.metaFile("aaaaaaaaaaa"), folder.thumbnail("aaaaaaaaaaa")})
        EXPECT_FALSE(exists(path)) << path;
    // The id is remembered as declined, which keeps Up Next and collections from bringing the
    // video back.
    EXPECT_THAT(engine->saved().declined, ElementsAre("aaaaaaaaaaa"));
}

} // namespace
} // namespace orvane
