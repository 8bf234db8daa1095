// What the reconcile queues: the wanted list, its filters and the space
// budget, on a paused manager so that nothing starts.
#include "DownloadsFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace orvane {
namespace {

using Queued = Downloads::Queued;

// Fills a library with entries, rules and requests, runs the manager's reconcile and compares the
// queue that results: its order, the reason for an item and why it is held. makePaused() creates
// the manager, pauses it and settles it, after which the queue can be read; later changes to the
// rules or the library take effect with another settle() or a direct reconcile(). The two tests
// that loop over library contents reset the manager before they touch the library beneath it. The
// space sums rest on one figure: an hour of video counts as 1 GB at the compatible quality and as
// 4 GB at the best.
class QueueTest : public DownloadsTest {
protected:
    Downloads& makePaused() {
        Downloads& manager = make();
        // Pausing has to come before settle(), or the first item that isn't held would start and
        // leave the queue that the tests want to read.
        manager.setPaused(true);
        settle();
        return manager;
    }
};

TEST_F(QueueTest, WantedListOrderReasonsAndFirstReasonWins) {
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        video(id);
    finish("e", 100);
    library->request("c");
    // c is also asked for and a is also in Shows, yet each may appear only once, under the first
    // reason that applies. With a count of 3 the list reaches a, b and c; c uses up a place
    // although it is queued as a request, so f stays out.
    upNext({"a", "b", "c", "f"});
    rules([](OfflineRules& r) { r.upNextCount = 3; });
    keptCollection("Shows", {"d", "e", "a"});
    makePaused();

    // The third value is true only for the video asked for by hand, and the empty last one says
    // that the item isn't held.
    const std::vector<Queued> expected = {
        {"c", "because you asked", true, std::nullopt},
        {"a", "because it's in Up Next", false, std::nullopt},
        {"b", "because it's in Up Next", false, std::nullopt},
        {"d", "because it's in Shows", false, std::nullopt},
    };
    EXPECT_EQ(downloads->queue(), expected) << "f is beyond the count, e is finished";

    rules([](OfflineRules& r) { r.upNextCount = 10; });
    settle();
    EXPECT_EQ(queuedIDs(), QStringList({"c", "a", "b", "f", "d"})) << "a count beyond the list";

    rules([](OfflineRules& r) { r.upNextCount = 0; });
    settle();
    // Without Up Next, b and f have no reason left, while a now comes in through Shows and so
    // moves behind d.
    EXPECT_EQ(queuedIDs(), QStringList({"c", "d", "a"}));
}

TEST_F(QueueTest, FiltersSkipWhatNeedsNoDownload) {
    video("waiting");
    downloaded("done", 1000);
    downloaded("lost", 1000);
    QFile::remove(Downloads::defaultFolder() + "/lost.mp4");
    video("declined");
    library->decline("declined");
    // nowhere has no library entry, and the queue below leaves it out instead of listing an id
    // that can't be downloaded.
    upNext({"done", "lost", "declined", "waiting", "nowhere"});
    rules([](OfflineRules& r) { r.upNextCount = 5; });
    makePaused();
    EXPECT_EQ(queuedIDs(), QStringList({"lost", "waiting"}))
        << "a record without its file does not count as downloaded";
    EXPECT_TRUE(downloads->isWaiting("lost"));
    EXPECT_FALSE(downloads->isWaiting("done"));

    // A declined video can still be asked for.
    downloads->request("declined");
    settle();
    // Requests come before Up Next, so declined moves from third place in that list to the front
    // of the queue.
    EXPECT_EQ(queuedIDs(), QStringList({"declined", "lost", "waiting"}));
    EXPECT_EQ(queued("declined")->reason, "because you asked");
    EXPECT_FALSE(library->org().declined.contains("declined"));
}

TEST_F(QueueTest, RequestsWithNothingLeftToDoAreFulfilled) {
    downloaded("done", 1000);
    library->request("done");
    library->request("gone"); // no library entry
    video("wanted");
    library->request("wanted");
    makePaused();
    // The reconcile cleans the stored list itself, not just the queue made from it: done has its
    // file and gone has no entry, so neither could ever be fulfilled by a download.
    EXPECT_EQ(library->org().requested, QStringList({"wanted"}));
    EXPECT_EQ(queuedIDs(), QStringList({"wanted"}));
}

TEST_F(QueueTest, AutomaticItemsOverTheLimitAreHeldWhileSmallerOnesFit) {
    struct Case {
        double limitGB;
        std::int64_t used;
        QString held;
    };
    // Both cases leave 0.5 GB: 20 less 19.5, and 2.5 less 2. The hour needs 1 GB and is held, the
    // quarter needs 0.25 GB and fits although it stands behind the held one. The second message
    // names 2 GB because the text shows the limit without its fraction.
    const Case cases[] = {
        {20, 19'500'000'000, "over your 20 GB limit"},
        {2.5, 2'000'000'000, "over your 2 GB limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limitGB);
        // The manager of the previous case goes first, so that it can't react while the library is
        // emptied and filled again.
        downloads.reset();
        library->remove(library->entries().keys());
        downloaded("kept", c.used); // not finished: never freed
        video("hour", hour);
        video("quarter", hour / 4);
        upNext({"hour", "quarter"});
        rules([&](OfflineRules& r) {
            r.upNextCount = 3;
            r.limitGB = c.limitGB;
        });
        makePaused();
        ASSERT_EQ(queuedIDs(), QStringList({"hour", "quarter"}));
        EXPECT_EQ(queued("hour")->held, c.held);
        EXPECT_EQ(queued("quarter")->held, std::nullopt);
        EXPECT_TRUE(hasDownload("kept"));
    }
}

TEST_F(QueueTest, ManualRequestsAreNeverHeldButCount) {
    downloaded("kept", 19'500'000'000);
    video("asked", hour);
    // This is 0.75 GB, too much even without the request: 19.5 + 0.75 = 20.25 GB. It therefore
    // stays held after asked is cancelled further down, which leaves a queue of held items only.
    video("later", 0.75 * hour);
    library->request("asked");
    upNext({"later"});
    rules([](OfflineRules& r) { r.upNextCount = 1; });
    makePaused();
    EXPECT_EQ(queued("asked")->held, std::nullopt);
    EXPECT_EQ(queued("later")->held, QString("over your 20 GB limit"));

    // Only held items: nothing starts, wherever they stand.
    downloads->cancel("asked");
    downloads->setPaused(false);
    settle();
    EXPECT_EQ(queuedIDs(), QStringList({"later"}));
    EXPECT_TRUE(calls.empty());
}

TEST_F(QueueTest, AQualityAskedForCountsWhileWaitingAndTheRulesQualityWhileRunning) {
    video("best", hour);
    video("next", 1.5 * hour);
    rules([](OfflineRules& r) {
        r.limitGB = 5;
        r.upNextCount = 1;
    });
    upNext({"next"});
    Downloads& manager = makePaused();
    // The best quality differs from the one in the rules, so it is kept with the request, and the
    // waiting video is counted at 4 GB instead of 1 GB. Together with next that makes 5.5 GB
    // against a limit of 5 GB.
    manager.request("best", Quality::best);
    settle();
    EXPECT_EQ(queued("next")->held, QString("over your 5 GB limit")) << "4 GB + 1.5 GB";

    manager.setPaused(false);
    manager.reconcile();
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->id, "best");
    EXPECT_EQ(calls[0]->quality, Quality::best);
    // The job itself still runs at the best quality, as the call shows; only the figure in the
    // budget changes. This reconcile works the sum out again with best as the running download,
    // and 2.5 GB fits into 5 GB.
    manager.reconcile();
    EXPECT_EQ(queued("next")->held, std::nullopt) << "1 GB while running + 1.5 GB";
}

TEST_F(QueueTest, AskingAtTheRulesQualityKeepsNoQuality) {
    video("plain", hour / 10);
    Downloads& manager = makePaused();
    manager.request("plain", Quality::compatible);
    // The request named the quality that the rules had at that moment, so none was stored with it.
    // Had compatible been stored, this later change of the rules would not reach the job.
    rules([](OfflineRules& r) { r.quality = Quality::best; });
    manager.setPaused(false);
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->quality, Quality::best) << "the rules at start time decide";
}

TEST_F(QueueTest, SpaceIsFreedFromTheOldestWatchedDownloadsOutsideTheWantedList) {
    downloaded("threeDays", 1'000'000'000, 3 * day);
    downloaded("oneDay", 1'000'000'000, 1 * day);
    downloaded("headOfUpNext", 1'000'000'000, 5 * day);
    downloaded("unwatched", 1'000'000'000);
    downloaded("laterInUpNext", 1'000'000'000, 4 * day);
    video("noFinishTime", hour);
    downloaded("byLastWatched", 0, 10 * day);
    // Without a finish time the last watch counts. At ten days this download would be the first to
    // go; at one hour it is the last. Its size of 0 means that removing it frees nothing.
    finish("byLastWatched", std::nullopt); // last watched an hour ago
    video("new", hour);
    upNext({"headOfUpNext", "new", "laterInUpNext"});
    // A count of 2 makes headOfUpNext and new the wanted ones and leaves laterInUpNext open to
    // removal. The space for new takes 1 GB, which that one download of four days ago provides.
    // headOfUpNext was finished earlier still, but is wanted.
    rules([](OfflineRules& r) {
        r.upNextCount = 2;
        r.limitGB = 5; // 5 GB used, 1 GB more wanted
    });
    makePaused();

    EXPECT_EQ(queued("new")->held, std::nullopt);
    EXPECT_FALSE(hasDownload("laterInUpNext")) << "oldest finish outside the wanted list";
    EXPECT_TRUE(hasDownload("threeDays")) << "only as much as needed";
    EXPECT_TRUE(hasDownload("headOfUpNext")) << "wanted downloads are kept";
    EXPECT_TRUE(hasDownload("unwatched"));
    EXPECT_TRUE(logged("space limit: removing watched download laterInUpNext"));
    EXPECT_FALSE(library->entry("laterInUpNext")->download);

    // Needing more: the next oldest, then one finished at its last watch.
    rules([](OfflineRules& r) { r.limitGB = 3; });
    settle();
    // 4 GB are left in use and new needs 1 GB, so a limit of 3 GB means freeing 2 GB: threeDays
    // and then oneDay. That leaves 2 + 1 = 3 GB, and reaching the limit exactly still fits.
    EXPECT_FALSE(hasDownload("threeDays"));
    EXPECT_FALSE(hasDownload("oneDay"));
    EXPECT_TRUE(hasDownload("byLastWatched")) << "freed enough before reaching it";
    EXPECT_TRUE(hasDownload("headOfUpNext"));
    EXPECT_TRUE(hasDownload("unwatched"));
    EXPECT_EQ(queued("new")->held, std::nullopt);

    // Nothing left to free: held, and the kept downloads stay.
    rules([](OfflineRules& r) { r.limitGB = 1; });
    settle();
    EXPECT_EQ(queued("new")->held, QString("over your 1 GB limit"));
    EXPECT_TRUE(hasDownload("headOfUpNext"));
    EXPECT_TRUE(hasDownload("unwatched"));
    // The removal went on to the last watched download even though it couldn't help: 2 GB of kept
    // downloads plus 1 GB for new stay over the limit of 1 GB.
    EXPECT_FALSE(hasDownload("byLastWatched"));
}

TEST_F(QueueTest, EstimatesAndLimitsSaturate) {
    // Converting a double beyond the range of int64 is undefined in C++, so figures too large are
    // expected to stop at this value. NaN and negative ones are expected to become 0.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::int64_t compatible, best;
    };
    // One second is 1'000'000'000 / 3600 = 277'777.8 bytes, cut to 277'777 and not rounded. The
    // best quality is four times the uncut figure: 1'111'111, where 4 * 277'777 would give
    // 1'111'108.
    const Case estimates[] = {
        {1, 277'777, 1'111'111},
        {900, 250'000'000, 1'000'000'000},
        {3600, 1'000'000'000, 4'000'000'000},
        {0, 0, 0},
        {-60, 0, 0},
        {nan, 0, 0},
        {infinity, most, most},
        {1e300, most, most},
    };
    for (const Case& c : estimates) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Downloads::estimate(c.value, Quality::compatible), c.compatible);
        EXPECT_EQ(Downloads::estimate(c.value, Quality::best), c.best);
    }
    // A gigabyte is 1'000'000'000 bytes here. The half in 2.5 counts in full, although the message
    // about a held item shows only 2 GB.
    const std::pair<double, std::int64_t> limits[] = {
        {20, 20'000'000'000}, {2.5, 2'500'000'000}, {0, 0}, {-1, 0}, {nan, 0},
        {infinity, most},     {1e300, most},
    };
    for (const auto& [gigabytes, bytes] : limits)
        EXPECT_EQ(Downloads::limitBytes(gigabytes), bytes) << gigabytes;

    // A budget of enormous figures neither crashes nor wraps around.
    downloaded("huge", most, std::nullopt, 1e300);
    // The first download already uses the largest possible size, so a plain sum with this one
    // would overflow and turn negative, and everything would seem to fit.
    downloaded("more", most);
    video("endless", infinity);
    video("short", 60);
    library->request("endless");
    upNext({"short"});
    rules([](OfflineRules& r) { r.upNextCount = 1; });
    makePaused();
    EXPECT_EQ(downloads->usedBytes(), most);
    EXPECT_EQ(queued("endless")->held, std::nullopt);
    EXPECT_EQ(queued("short")->held, QString("over your 20 GB limit"));

    rules([&](OfflineRules& r) { r.limitGB = infinity; });
    settle();
    // Use and limit now both stand at the int64 maximum. The video is let through although its own
    // bytes can't be added to that figure any more.
    EXPECT_EQ(queued("short")->held, std::nullopt) << "no limit at all";
    rules([&](OfflineRules& r) { r.limitGB = nan; });
    settle();
    // A limit that isn't a number counts as 0 bytes, not as no limit, and the message shows it
    // that way.
    EXPECT_EQ(queued("short")->held, QString("over your 0 GB limit"));
}

TEST_F(QueueTest, FinishedDownloadsGoADayAfterTheyWereWatched) {
    // The border is 24 hours after the finish, so these two lie one hour to either side of it.
    downloaded("old", 1000, 25 * hour);
    downloaded("recent", 1000, 23 * hour);
    downloaded("noFinishTime", 1000, 0);
    // The entry was finished just now as far as its finish time goes. Clearing that time and
    // setting the last watch to 25 hours ago leaves the last watch as the only thing that can make
    // it old enough.
    library->update("noFinishTime", true, [&](LibraryEntry& e) {
        e.finishedAt.reset();
        e.lastWatched = clock.now().addingSeconds(-25 * hour);
    });
    downloaded("unwatched", 1000);
    makePaused();
    EXPECT_TRUE(hasDownload("old")) << "only when the rules say so";

    rules([](OfflineRules& r) { r.removeFinished = true; });
    settle();
    EXPECT_FALSE(hasDownload("old"));
    EXPECT_FALSE(hasDownload("noFinishTime")) << "by its last watch";
    EXPECT_TRUE(hasDownload("recent"));
    EXPECT_TRUE(hasDownload("unwatched"));
    EXPECT_TRUE(logged("removing finished download old"));
    EXPECT_FALSE(library->entry("old")->download);

    // This takes recent from 23 hours to 25, past the border. The direct reconcile() that follows
    // does its work before it returns, so no settle() is needed.
    clock.advance(std::chrono::hours(2));
    downloads->reconcile();
    EXPECT_FALSE(hasDownload("recent")) << "a day old at the next reconcile";
}

// However many downloads a pass removes, the library changes once: one
// notification of the whole (each entry still names itself) and one write
// of the entries' files.
TEST_F(QueueTest, ThePassesThatRemoveManyDownloadsAreOneChange) {
    const struct {
        const char* what;
        std::function<void(OfflineRules&)> rule;
    } passes[] = {
        {"watched a day ago", [](OfflineRules& r) { r.removeFinished = true; }},
        {"over the space limit",
         [](OfflineRules& r) {
             r.upNextCount = 1;
             r.limitGB = 1;
         }},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.what);
        // The manager has to go before the library it works on is replaced. Each pass gets a
        // folder of its own, so its journal holds nothing from the pass before.
        downloads.reset();
        library = std::make_unique<Library>(temp.path() + "/" + pass.what, clock);
        QStringList watched;
        for (int i = 0; i < 30; ++i) {
            watched.append(QStringLiteral("watched%1").arg(i));
            // Thirty of these make 15 GB. Under a limit of 1 GB all of them have to go before the
            // wanted hour of 1 GB fits, and at two days old all are due under the other rule as
            // well.
            downloaded(watched.last(), 500'000'000, 2 * day);
        }
        video("wanted", hour);
        upNext({"wanted"});
        makePaused();
        // Writes from the set-up have to be finished before the journal is read, or their lines
        // would appear behind the old length and be taken for removals.
        library->waitForWrites();
        const QByteArray journalBefore = readJournal();

        int wholeSignals = 0;
        QStringList named;
        // Connected only now, so that the many changes of the set-up aren't counted.
        QObject::connect(library.get(), &Library::entriesChanged, [&] { ++wholeSignals; });
        QObject::connect(library.get(), &Library::entryChanged,
                         [&](const QString& id) { named.append(id); });
        rules(pass.rule);
        downloads->reconcile();
        library->waitForWrites();
        const int removed = int(std::count_if(watched.begin(), watched.end(),
                                              [&](const QString& id) { return !hasDownload(id); }));
        // A pass that removed a single download would give one signal anyway and prove nothing
        // about merging.
        EXPECT_GE(removed, 2);
        EXPECT_EQ(wholeSignals, 1);
        EXPECT_EQ(named.size(), removed);
        // The removals reached the journal as one write: its lines follow
        // one another at the end.
        const QList<QByteArray> added = readJournal().mid(journalBefore.size()).split('\n');
        // Every removed id contains this word and the wanted one doesn't, so the matching lines
        // count the removed entries: one line for each, not several.
        EXPECT_EQ(std::count_if(added.begin(), added.end(),
                                [](const QByteArray& line) { return line.contains("watched"); }),
                  removed);
    }
}

TEST_F(QueueTest, AReRequestedDownloadLeavesTheRequestsAndTheRulesReachIt) {
    // Asked for again after it had downloaded (Download All, the selection
    // bar, the menu).
    downloaded("asked", 1000, 25 * hour);
    library->request("asked");
    rules([](OfflineRules& r) { r.removeFinished = true; });
    make().setPaused(true);

    clock.advance(std::chrono::milliseconds(200)); // the first reconcile only
    EXPECT_TRUE(hasDownload("asked")) << "spared while asked for";
    EXPECT_FALSE(library->org().requested.contains("asked")) << "nothing left to do";

    // The first reconcile dropped the request but kept the file. The next one finds a download
    // watched over 25 hours ago with nothing to protect it.
    settle();
    EXPECT_FALSE(hasDownload("asked")) << "the usual rule now applies";
    EXPECT_TRUE(downloads->queue().empty());
}

} // namespace
} // namespace orvane
