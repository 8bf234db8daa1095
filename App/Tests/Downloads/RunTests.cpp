// How the manager runs downloads: one at a time through the job, cancelled
// or failed downloads, damaged files, merged reconciles and its signals.
#include "DownloadsFixture.h"
#include "TaskOutcome.h"

#include <QStandardPaths>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Takes the manager through starts, ends, cancellations and failures; calls records the jobs it
// starts, and the test decides when they end. settle() lets the delayed reconcile run, which
// starts the first video, and finishRunning() ends the running one, successfully or with the given
// error text, so that the next can follow. The tests then compare the manager's lists, the library
// and the log. Changes to the library or the rules are acted on 200 ms later on the test clock,
// while a direct reconcile() acts at once. Tests about the queue alone pause the manager.
class RunTest : public DownloadsTest {};

TEST_F(RunTest, OneDownloadAtATimeInQueueOrder) {
    for (const char* id : {"a", "b", "c"})
        video(id);
    upNext({"a", "b", "c"});
    rules([](OfflineRules& r) { r.upNextCount = 3; });
    make();
    // Whatever an observer is told, the queue never lists a running video.
    QStringList runningAndWaiting;
    // Called from both signals, this also sees the moments between two updates, when a video could
    // already be active but still be listed as waiting. What it collects is checked at the end of
    // the test.
    const auto look = [&] {
        for (const Downloads::Queued& item : downloads->queue())
            if (downloads->active().contains(item.id))
                runningAndWaiting.append(item.id);
    };
    QObject::connect(downloads.get(), &Downloads::queueChanged, look);
    QObject::connect(downloads.get(), &Downloads::activeChanged, look);
    settle();
    EXPECT_EQ(startedIDs(), QStringList({"a"}));
    EXPECT_EQ(downloads->running(), QString("a"));
    EXPECT_TRUE(downloads->active().contains("a"));
    EXPECT_EQ(queuedIDs(), QStringList({"b", "c"}))
        << "a started download leaves the queue at once";

    // a is still in Up Next and has no file yet, so only the fact that it is running keeps this
    // pass from queueing it again. Nor may the pass start b beside it.
    downloads->reconcile();
    EXPECT_EQ(queuedIDs(), QStringList({"b", "c"}));
    EXPECT_EQ(runningJobs(), 1);

    // b has started by the time this returns; no settle() is needed between two downloads.
    finishRunning();
    EXPECT_TRUE(hasDownload("a"));
    EXPECT_EQ(startedIDs(), QStringList({"a", "b"}));
    EXPECT_EQ(downloads->running(), QString("b"));
    finishRunning();
    finishRunning();
    EXPECT_EQ(startedIDs(), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(downloads->queue().empty());
    EXPECT_EQ(downloads->running(), std::nullopt);
    EXPECT_TRUE(downloads->active().isEmpty());
    EXPECT_TRUE(runningAndWaiting.isEmpty()) << runningAndWaiting.join(",").toStdString();
}

TEST_F(RunTest, PausedStartsNothingAndAFinishedRequestIsFulfilled) {
    video("asked");
    library->request("asked");
    make().setPaused(true);
    settle();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(queuedIDs(), QStringList({"asked"}));

    downloads->setPaused(false);
    downloads->reconcile();
    settle();
    ASSERT_EQ(startedIDs(), QStringList({"asked"}));
    finishRunning();
    // The finished download takes the request off the list, so the video isn't fetched again and
    // the number of calls stays at one.
    EXPECT_TRUE(library->org().requested.isEmpty());
    EXPECT_EQ(Downloads::localFile(*library, "asked"),
              Downloads::folder() + "/Video asked [asked].mp4");
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(RunTest, CancellingEndsDeclinedWithoutAFailure) {
    video("running");
    video("waiting");
    library->request("running");
    library->request("waiting");
    make();
    settle();
    ASSERT_EQ(startedIDs(), QStringList({"running"}));

    downloads->cancel("waiting");
    // The order of the two calls shows again in the declined list below. The mark for the running
    // video is set at once, while the end of its job is only checked after settle().
    downloads->cancel("running");
    EXPECT_TRUE(downloads->isCancelled("running"));
    settle();
    EXPECT_TRUE(calls[0]->ended) << "the transcoding job was cancelled";
    EXPECT_TRUE(downloads->failed().isEmpty());
    // "running" is the id of the video here. A failure would be logged as "ERROR download running:
    // " and the message, and a cancelled job must not leave such a line.
    EXPECT_FALSE(loggedContaining("download running:"));
    EXPECT_FALSE(loggedContaining("ERROR"));
    EXPECT_EQ(library->org().declined, QStringList({"waiting", "running"}));
    EXPECT_TRUE(library->org().requested.isEmpty());
    EXPECT_TRUE(downloads->queue().empty());
    EXPECT_EQ(downloads->running(), std::nullopt);
    EXPECT_EQ(calls.size(), 1u);

    // Asked for again: a fresh job, not hit by the old cancellation.
    downloads->request("running");
    settle();
    ASSERT_EQ(calls.size(), 2u);
    // The new request has to clear the mark, or the second job would count as cancelled from its
    // start.
    EXPECT_FALSE(downloads->isCancelled("running"));
}

TEST_F(RunTest, AFailureIsShownLoggedAndWaitsForARetry) {
    video("broken");
    video("fine");
    upNext({"broken", "fine"});
    rules([](OfflineRules& r) { r.upNextCount = 2; });
    make();
    settle();
    finishRunning("Download failed: the site said no");
    EXPECT_EQ(downloads->failed().value("broken"), "Download failed: the site said no");
    EXPECT_TRUE(logged("ERROR download broken: Download failed: the site said no"));
    EXPECT_EQ(startedIDs(), QStringList({"broken", "fine"})) << "the queue moves on";
    finishRunning();
    // broken is still in Up Next without a file, so this pass would choose it again if its failure
    // didn't keep it out.
    settle();
    EXPECT_TRUE(downloads->queue().empty()) << "a failed video is not queued again";
    EXPECT_EQ(calls.size(), 2u);

    // The failure is forgotten at once, but the new start waits for the next reconcile, hence the
    // settle() before the calls are compared.
    downloads->retry("broken");
    EXPECT_TRUE(downloads->failed().isEmpty());
    settle();
    EXPECT_EQ(startedIDs(), QStringList({"broken", "fine", "broken"}));
    finishRunning();
    EXPECT_TRUE(hasDownload("broken"));

    // A new request forgets a failure too.
    video("again");
    library->request("again");
    settle();
    finishRunning("Download failed: again");
    EXPECT_TRUE(downloads->failed().contains("again"));
    downloads->request("again");
    EXPECT_FALSE(downloads->failed().contains("again"));
}

TEST_F(RunTest, DamagedDownloadsAreTrashedAndAskedForAgain) {
    downloaded("good", 80);
    downloaded("damaged", 80);
    // The file is there but ends after 60 bytes, so only reading it shows the damage; its presence
    // alone would not. good is whole and has to stay as it is.
    writeFile(Downloads::defaultFolder() + "/damaged.mp4", intactMovie().left(60));
    downloaded("missing", 80);
    QFile::remove(Downloads::defaultFolder() + "/missing.mp4");

    // A record naming a file that is not a download of ours: only the
    // record goes.
    video("notes");
    // This path lies outside the download folder. Moving the file to the Trash, as happens to a
    // damaged download, would take away a document of the user.
    const QString notes = QDir::homePath() + "/Documents/notes.txt";
    writeFile(notes, "my notes");
    library->update("notes", true, [&](LibraryEntry& e) {
        e.download = DownloadInfo{notes, Quality::compatible, 8, clock.now()};
    });

    make().setPaused(true);
    // The files are read on a worker: nothing has changed yet.
    EXPECT_TRUE(library->entry("damaged")->download);
    // The worker doesn't run on the test clock, so advancing the clock wouldn't bring its result;
    // the test has to wait for it.
    ASSERT_TRUE(testing::waitUntil([&] { return !library->entry("notes")->download; }));
    EXPECT_TRUE(hasDownload("good"));
    EXPECT_FALSE(library->entry("damaged")->download);
    // The record goes at once; the file is moved to the Trash on a worker.
    EXPECT_TRUE(testing::waitUntil([&] {
        // Both halves are needed: a file that was merely deleted would also be gone from the
        // folder.
        return !QFileInfo::exists(Downloads::defaultFolder() + "/damaged.mp4") &&
               QFileInfo::exists(
                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   "/Trash/files/damaged.mp4");
    })) << "the damaged file never reached the Trash";
    EXPECT_TRUE(
        logged("ERROR damaged download damaged: moving it to the Trash and downloading it again"));
    QStringList requested = library->org().requested;
    // The order in which the two requests are added is left open here, so a sorted copy is
    // compared.
    requested.sort();
    EXPECT_EQ(requested, QStringList({"damaged", "notes"}));
    EXPECT_TRUE(library->entry("missing")->download) << "a missing file is left alone";
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the file the record named stays";
    EXPECT_EQ(kept.readAll(), "my notes");
    settle();
    // This is the unsorted list, since the queue keeps the order of the requests. missing isn't in
    // it, because nothing asks for that video.
    EXPECT_EQ(queuedIDs(), library->org().requested);
}

TEST_F(RunTest, ABurstOfChangesCostsOneReconcile) {
    for (const char* id : {"a", "b", "c", "d"})
        video(id);
    make().setPaused(true);
    settle();
    // No delayed reconcile is pending at this point, so the sleeper counted below belongs to the
    // burst.
    EXPECT_EQ(clock.sleeperCount(), 0u);

    rules([](OfflineRules& r) { r.upNextCount = 3; });
    library->addToEnd({"a", "b"});
    library->playNext({"c"});
    library->request("d");
    // Handles the events that are waiting without moving the clock: the delay may begin, but the
    // reconcile can't run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.sleeperCount(), 1u) << "one delayed reconcile for the burst";
    EXPECT_TRUE(downloads->queue().empty()) << "nothing reconciled inline";
    clock.advance(199ms);
    EXPECT_TRUE(downloads->queue().empty());
    clock.advance(1ms);
    // The request comes first. playNext() put c before a and b, and the count of 3 takes in all of
    // them.
    EXPECT_EQ(queuedIDs(), QStringList({"d", "c", "a", "b"}).mid(0, 4));
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(RunTest, SignalsFollowRealChangesOnly) {
    video("a");
    library->request("a");
    make().setPaused(true);
    settle();
    // The first queue gives one signal, from which the two further passes are measured.
    ASSERT_EQ(queueSignals, 1);
    downloads->reconcile();
    downloads->reconcile();
    EXPECT_EQ(queueSignals, 1) << "the same queue again";

    downloads->retry("nothing failed");
    EXPECT_EQ(failedSignals, 0);
    downloads->setPortableActive({});
    downloads->setPortableActive({{"a", 0.5}});
    downloads->setPortableActive({{"a", 0.5}});
    // Connected while a already stands at 0.5, so storing 0.5 again must give no signal and only
    // the step to 0.75 counts.
    int portableSignals = 0;
    QObject::connect(downloads.get(), &Downloads::portableActiveChanged,
                     [&] { ++portableSignals; });
    downloads->setPortableActive({{"a", 0.5}});
    downloads->setPortableActive({{"a", 0.75}});
    EXPECT_EQ(portableSignals, 1);

    // Every store of a running download's record is told.
    const Downloads::Active record{0.5, 2.0, nullptr, Downloads::Quality::compatible, nullptr};
    downloads->setActive("a", record);
    downloads->setActive("a", record);
    // The paused manager starts nothing itself, so both signals come from these two calls.
    EXPECT_EQ(activeSignals, 2);
}

TEST_F(RunTest, AFinishedVideoAtTheFrontOfUpNextIsFetchedOnceAndStays) {
    video("front");
    finish("front", 2 * day);
    upNext({"front"});
    // The video was finished two days ago, so the removal rule would take the new file at once,
    // and Up Next would then ask for it again. Being wanted has to win over the rule, or the two
    // would fetch and remove it without end.
    rules([](OfflineRules& r) {
        r.upNextCount = 1;
        r.removeFinished = true;
    });
    make();
    settle();
    ASSERT_EQ(startedIDs(), QStringList({"front"}));
    finishRunning();
    // Each round moves on by a day and gives the rule another chance; one download that is still
    // there after three rounds shows that no such circle exists.
    for (int i = 0; i < 3; ++i) {
        downloads->reconcile();
        clock.advance(std::chrono::hours(24));
        settle();
    }
    EXPECT_TRUE(hasDownload("front"));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(loggedContaining("removing finished download front"));

    // Once it leaves the front of Up Next the rule takes it.
    library->removeFromUpNext({"front"});
    settle();
    EXPECT_FALSE(hasDownload("front"));
}

} // namespace
} // namespace orvane
