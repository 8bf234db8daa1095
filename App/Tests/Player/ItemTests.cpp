// The player item: which asset a stream becomes, recovery of a failed item,
// events of items that are no longer current, the stream's own length, the
// position saves, and the end of a video continuing with Up Next.
#include "Library/Log.h"
#include "ModelFixture.h"

#include <QSignalSpy>
#include <cmath>

namespace orvane::testing {
namespace {

// Drives PlayerModel through the scripted fake player: a test stores a library entry, opens it on
// the model, then makes the fake report ready, tick, fail or end, and reads the outcome from the
// model, the library, the log and the fake's record of loads. Time that matters to the model is
// the virtual clock, which stands still until a test advances it. Reactions that go through the
// event loop need settle() or waitUntil() before they are checked. openStored() reuses an existing
// model, so a second call puts another video on the same player, and it returns before the fake is
// ready.
class ItemTest : public ModelFixture {
protected:
    PlayerModel& openStored(const QString& id, double duration = 600, double position = 0) {
        PlayerModel& m = model ? *model : makeModel();
        storedEntry(id, duration, position, 3600);
        openAndWait(id);
        return m;
    }
    // Reads the organization, swaps the whole Up Next list and writes it back, so the other fields
    // of the organization keep their values.
    void setUpNext(const QStringList& ids) {
        Organization org = library->org();
        org.upNext = ids;
        library->setOrg(org);
    }
};

TEST_F(ItemTest, TheAssetFollowsHowTheVideoIsDelivered) {
    PlayerModel& m = makeModel();
    struct Case {
        const char* name;
        bool hls;
        std::optional<bool> direct;
        std::optional<std::map<QString, QString>> headers;
        bool dash;
        QString expectedPath; // part of the played address
        std::optional<std::map<QString, QString>> expectedHeaders;
    };
    const std::map<QString, QString> referer{{"Referer", "https://media.example/page"}};
    const std::vector<Case> cases = {
        {"progressive with headers", false, std::nullopt, referer, false, "/v.mp4", referer},
        {"empty header map", false, std::nullopt, std::map<QString, QString>{}, false, "/v.mp4",
         std::nullopt},
        {"another site's HLS", true, true, referer, false, "/v.mp4", referer},
        {"site HLS", true, std::nullopt, std::nullopt, false, "/orvane-hls/", std::nullopt},
        {"DASH tracks win over HLS", true, std::nullopt, std::nullopt, true, "/orvane-dash/",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh entry replaces the stored one in each round, so no header, flag or track of the
        // case before is left over. The changes below are made to a copy and count only after the
        // second upsert.
        LibraryEntry entry = storedEntry(videoA, 600, 0, 3600);
        entry.stream->url = QStringLiteral("https://media.example/v.mp4");
        entry.stream->isHLS = c.hls;
        entry.stream->direct = c.direct;
        entry.stream->headers = c.headers;
        if (c.dash) {
            DASHTrack track;
            track.id = QStringLiteral("137");
            track.url = QStringLiteral("https://media.example/v137");
            entry.stream->dash = std::vector<DASHTrack>{track};
        }
        library->upsert(entry);
        const std::size_t loads = fake->loads.size();
        openAndWait(videoA);
        // The same id is opened in each round, and each open must still load exactly once, or
        // lastLoad() would show the case before.
        ASSERT_EQ(fake->loads.size(), loads + 1);
        EXPECT_TRUE(fake->lastLoad().asset.url.toString().contains(c.expectedPath))
            << fake->lastLoad().asset.url.toString().toStdString();
        EXPECT_EQ(fake->lastLoad().asset.headers, c.expectedHeaders);
        EXPECT_EQ(fake->lastLoad().settings.forwardBufferSeconds, 60);
    }
    // An empty header map and no map at all must give equal assets; the table's second case checks
    // the same through a full open.
    EXPECT_EQ(PlayerModel::asset(QUrl(QStringLiteral("https://a")), std::map<QString, QString>{}),
              (PlayerAsset{QUrl(QStringLiteral("https://a")), std::nullopt}));
    EXPECT_EQ(m.entryID(), videoA);
}

// The badge shows while the loaded video waits for data; an open's own text
// wins, and the badge stays until both are over.
TEST_F(ItemTest, WaitingForDataShowsTheLoadingBadge) {
    PlayerModel& m = openStored(videoA);
    EXPECT_FALSE(m.loading());
    fake->wait(true);
    EXPECT_EQ(m.loading(), QStringLiteral("Loading video…"));
    fake->wait(false);
    EXPECT_FALSE(m.loading());

    // A recovery's open resolves while the new item already waits.
    fake->wait(true);
    // The recovery needs a fresh stream to open, here one that expires two hours ahead on the
    // virtual clock.
    resolveTo(mainSiteHLS(videoA, 600, QStringLiteral("http://127.0.0.1:9/hls/master.m3u8"),
                          clock.now().unixSeconds() + 7200));
    fake->fail(QStringLiteral("the server stopped sending"));
    ASSERT_TRUE(waitUntil([&] { return sent("resolve").size() == 1; }));
    settle();
    EXPECT_EQ(m.loading(), QStringLiteral("Loading video…")) << "still waiting after the open";
    fake->wait(false);
    EXPECT_FALSE(m.loading());
}

// The stored stream is valid for another hour, so it is the file address that stops the open. The
// video does not become the current one, and no badge stays behind.
TEST_F(ItemTest, AStreamReferenceThatIsNotAWebAddressIsNeverPlayed) {
    PlayerModel& m = makeModel();
    LibraryEntry entry = storedEntry(videoA, 600, 0, 3600);
    entry.stream->url = QStringLiteral("file:///etc/passwd");
    library->upsert(entry);
    openAndWait(videoA);
    EXPECT_TRUE(fake->loads.empty());
    EXPECT_FALSE(m.entryID());
    EXPECT_FALSE(m.loading());
}

// The two passes fail at 41 and 42 seconds. Each must save that position, resolve again and load a
// new item starting there. Becoming ready in between does not give the video new recoveries, so
// the third failure ends in the error.
TEST_F(ItemTest, AFailedItemIsRecoveredTwiceAtItsPositionThenReported) {
    PlayerModel& m = openStored(videoA);
    resolveTo(mainSiteHLS(videoA, 600, QStringLiteral("http://127.0.0.1:9/m.m3u8"),
                          clock.now().unixSeconds() + 7200));
    fake->becomeReady();
    for (int failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE(failure);
        fake->tick(40.0 + failure);
        // Taken before the failure, so that the wait below ends with the one load the recovery
        // makes.
        const std::size_t loads = fake->loads.size();
        fake->fail(QStringLiteral("connection reset"));
        EXPECT_EQ(logCount(QStringLiteral("ERROR recovering (connection reset) at ") +
                           QString::number(40 + failure)),
                  1);
        // Saved by the failure itself: the virtual clock has not moved, so the five-second
        // interval cannot have caused it.
        EXPECT_EQ(library->entry(videoA)->position, 40.0 + failure);
        ASSERT_TRUE(waitUntil([&] { return fake->loads.size() == loads + 1; }));
        // The new item is not ready yet; the model already shows the old position instead of
        // dropping to 0 during the recovery.
        EXPECT_EQ(m.currentTime(), 40.0 + failure) << "resumed where it stopped";
        EXPECT_FALSE(m.error());
        EXPECT_EQ(fake->lastLoad().settings.startSeconds, 40.0 + failure);
        fake->becomeReady();
    }
    EXPECT_EQ(sent("resolve").size(), 2u) << "each recovery resolves afresh";
    fake->fail(QStringLiteral("connection reset"));
    settle();
    EXPECT_EQ(m.error(), QStringLiteral("Playback failed: connection reset"));

    // Another video starts with its own two recoveries.
    openStored(videoB);
    const std::size_t loads = fake->loads.size();
    // A failure without a reason is logged with the general words "playback failed".
    fake->fail(QString());
    ASSERT_TRUE(waitUntil([&] { return fake->loads.size() == loads + 1; }));
    EXPECT_EQ(logCount(QStringLiteral("ERROR recovering (playback failed) at 0")), 1);
}

// A stream the adapter refuses replaces the item (the previous video stops)
// and is one failure, told with the adapter's reason.
TEST_F(ItemTest, AStreamTheAdapterRefusesIsOneFailure) {
    // B is opened and made ready first, so that there is a playing item which the refused stream
    // has to replace.
    PlayerModel& m = openStored(videoB);
    fake->becomeReady();
    LibraryEntry entry = storedEntry(videoA, 600, 0, 3600);
    DASHTrack track;
    track.id = QStringLiteral("137?x"); // cannot stand in the playlist's address
    track.url = QStringLiteral("https://media.example/v137");
    entry.stream->dash = std::vector<DASHTrack>{track};
    library->upsert(entry);
    // The recovery's resolve fails too, so no new stream arrives that could fail in turn and add a
    // second recovery to the log.
    resolveFails(QStringLiteral("ERROR: [youtube] x: Private video"));
    openAndWait(videoA);
    EXPECT_EQ(fake->currentURL(), std::nullopt) << "nothing of B plays on";
    ASSERT_TRUE(waitUntil([&] { return sent("resolve").size() == 1; }));
    settle();
    EXPECT_EQ(logCount(QStringLiteral(
                  "ERROR recovering (A track id that cannot form a playlist address) at 0")),
              1);
    EXPECT_EQ(sent("resolve").size(), 1u);
    // Unlike a stream whose address is not a web address, a refused one still makes its video the
    // current entry.
    EXPECT_EQ(m.entryID(), videoA);
}

TEST_F(ItemTest, EventsOfAnEarlierItemChangeNothing) {
    PlayerModel& m = openStored(videoA);
    // The id is copied while A is still loaded; after the next open currentItem() names B's item.
    const Player::ItemID first = *fake->currentItem();
    openStored(videoB);
    // Taken for the current item, these three events would start a recovery, start playback and
    // run the end of the video. The checks below look for a trace of each: an error, a play, a
    // third load or another entry.
    fake->staleStatus(first, PlayerItemStatus::failed);
    fake->staleStatus(first, PlayerItemStatus::readyToPlay);
    emit fake->itemEnded(first);
    settle();
    EXPECT_FALSE(m.error());
    EXPECT_TRUE(fake->plays.empty());
    EXPECT_EQ(fake->loads.size(), 2u);
    EXPECT_EQ(m.entryID(), videoB);
}

TEST_F(ItemTest, AStreamWithoutAKnownLengthLendsItsOwn) {
    // A stored duration of 0 stands for a length that is not known.
    PlayerModel& m = openStored(videoA, 0);
    // Set before the item becomes ready, since that is the moment the model takes the length over.
    fake->duration = 321.4;
    // Connected after the open, so the one signal counted is the one for the new length.
    QSignalSpy video(&m, &PlayerModel::videoChanged);
    fake->becomeReady();
    settle();
    EXPECT_EQ(m.meta()->duration, 321.4);
    EXPECT_EQ(library->entry(videoA)->meta.duration, 321.4);
    EXPECT_EQ(video.count(), 1);
    // The log gives whole seconds, 321 for 321.4, while the model and the library keep the
    // fraction.
    EXPECT_EQ(logCount(QStringLiteral("length from the stream: ") + videoA + " 321s"), 1);
}

TEST_F(ItemTest, PositionIsSavedEveryFiveSecondsAndWhenPlaybackStops) {
    PlayerModel& m = openStored(videoA, 600);
    fake->becomeReady();
    settle();
    EXPECT_TRUE(m.isPlaying());
    EXPECT_TRUE(m.isPlayingVideo(videoA));

    // A position that is not a number must not reach the model's time or the library.
    fake->tick(std::nan(""));
    EXPECT_EQ(m.currentTime(), 0);
    fake->tick(12);
    EXPECT_EQ(m.currentTime(), 12);
    EXPECT_EQ(library->entry(videoA)->position, 0) << "not yet 5 s since the last save";
    // One millisecond more than the interval, so the next tick is the first one due for a save.
    clock.advance(std::chrono::milliseconds(5001));
    fake->tick(13);
    EXPECT_EQ(library->entry(videoA)->position, 13);
    EXPECT_FALSE(library->entry(videoA)->finished);

    // 600 - 545 leaves 55 seconds, under the minute that counts as finished; at 13 there were 587
    // left. The clock has not moved since the last save, so it is the pause that stores 545.
    fake->tick(545);
    fake->pause();
    settle();
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(library->entry(videoA)->position, 545);
    EXPECT_TRUE(library->entry(videoA)->finished) << "less than a minute left";
}

TEST_F(ItemTest, TheEndOpensTheFirstUpNextVideoInTheLibrary) {
    PlayerModel& m = openStored(videoA, 300);
    storedEntry(videoB, 600, 0, 3600);
    // The first id has no library entry. It must be passed over rather than end the search, so B
    // is the one opened.
    setUpNext({QStringLiteral("gone0000000"), videoB});
    fake->becomeReady();
    fake->end();
    // No tick was sent, so the 300 comes from the video's length. Time, saved position and
    // finished mark are in place as soon as end() returns; only the opening of B has to be waited
    // for.
    EXPECT_EQ(m.currentTime(), 300);
    EXPECT_EQ(library->entry(videoA)->position, 300);
    EXPECT_TRUE(library->entry(videoA)->finished);
    EXPECT_EQ(logCount(QStringLiteral("up next: ") + videoB), 1);
    ASSERT_TRUE(waitUntil([&] { return m.entryID() == videoB; }));
    EXPECT_FALSE(library->org().upNext.contains(videoB));

    // Nothing left: the player stays at the end.
    setUpNext({});
    const std::size_t loads = fake->loads.size();
    fake->end();
    settle();
    EXPECT_EQ(fake->loads.size(), loads);
    EXPECT_EQ(library->entry(videoB)->position, 600);
}

TEST_F(ItemTest, SeeksAreExactAndKeptWithinTheVideo) {
    PlayerModel& m = openStored(videoA, 600);
    struct Case {
        double target, expected;
    };
    // A target past the end is held half a second before it, 600 - 0.5 = 599.5, and one before the
    // start becomes 0; 42 passes unchanged.
    for (const Case c : {Case{1e9, 599.5}, Case{-10, 0}, Case{42, 42}}) {
        m.seek(c.target);
        EXPECT_EQ(fake->seeks.back().seconds, c.expected);
        EXPECT_TRUE(fake->seeks.back().exact);
        // The model shows the target at once, as no seek has been completed by the fake yet.
        EXPECT_EQ(m.currentTime(), c.expected);
    }
    fake->completeSeeks(false); // superseded seeks complete too, harmlessly
    EXPECT_EQ(m.chapterIndex(10), std::nullopt) << "no chapters";
}

TEST_F(ItemTest, SkipSegmentsArriveOnlyForTheVideoStillLoaded) {
    makeModel();
    skipSegmentsAnswer = {SkipSegment{QStringLiteral("s1"), 30, 72.9, QStringLiteral("sponsor")}};
    skipSegmentsDelay = std::chrono::seconds(2);
    PlayerModel& m = openStored(videoA);
    // A's request copied its answer when it was made and still carries s1 after this line; B's
    // request gets the empty list. Segments found on B could therefore only be A's.
    skipSegmentsAnswer = {};
    openStored(videoB); // before A's segments came back
    // Three seconds pass the two-second delay of both requests, so A's late answer has really come
    // back when the check runs.
    advance(std::chrono::seconds(3));
    EXPECT_EQ(skipSegmentRequests, (std::vector<QString>{videoA, videoB}));
    EXPECT_TRUE(m.segments().empty()) << "A's segments must not land on B";

    skipSegmentsAnswer = {SkipSegment{QStringLiteral("s2"), 1, 5, QStringLiteral("intro")}};
    openStored(videoA);
    advance(std::chrono::seconds(3));
    EXPECT_EQ(m.segments(), skipSegmentsAnswer);
    // Reopening the loaded video keeps them and asks nothing.
    openStored(videoA);
    // The three requests are A, B and A again: coming back to A asked anew, while opening it a
    // second time in a row did not.
    EXPECT_EQ(skipSegmentRequests.size(), 3u);
    EXPECT_EQ(m.segments(), skipSegmentsAnswer);
}

TEST_F(ItemTest, EachNetworkObservationFeedsTheEstimateOnce) {
    openStored(videoA);
    fake->becomeReady();
    fake->log = {PlayerAccessEvent{1, 4000000, 400000, QStringLiteral("http://a/m.m3u8")}};
    // Saving the position is also when the player's access log is read into the throughput
    // estimate kept in the defaults.
    model->persistPosition();
    // The fallback of 0 stands for a missing key, so a value above it shows that an estimate was
    // written.
    const double first = defaults->get<double>(QString::fromLatin1(Throughput::key), 0);
    EXPECT_GT(first, 0);
    model->persistPosition(); // the same observation again
    EXPECT_EQ(defaults->get<double>(QString::fromLatin1(Throughput::key), 0), first);
    // The log grows by one entry and keeps the old one. The new entry's figures differ from the
    // first, so that counting it moves the estimate.
    fake->log.push_back(PlayerAccessEvent{2, 8000000, 400000, QStringLiteral("http://a/m.m3u8")});
    model->persistPosition();
    EXPECT_NE(defaults->get<double>(QString::fromLatin1(Throughput::key), 0), first);
}

} // namespace
} // namespace orvane::testing
