// The Offline page and its rows: the header and usage line for the
// downloads and the limit, the rows of the manager's running, waiting and
// failed downloads and of the downloaded videos, and what their buttons do
// to the library's requests and declines.
#include "AnimationClock.h"
#include "BrowseFixture.h"
#include "Collect/ActiveRow.h"
#include "Collect/DownloadedRow.h"
#include "Collect/FailedRow.h"
#include "Collect/FreeSpaceReader.h"
#include "Collect/OfflinePage.h"
#include "Collect/OfflineRow.h"
#include "Collect/OfflineRulesView.h"
#include "Collect/WaitingRow.h"
#include "Models/DownloadInfo.h"
#include "Models/Formatters.h"
#include "Platform/Defaults/Defaults.h"
#include "Shell/Motion.h"
#include "Shell/MotionRows.h"
#include "Shell/ProgressGlide.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <condition_variable>
#include <limits>
#include <mutex>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// A volume whose every read of its free space waits until the test lets it
// answer; read n (counted from 1) answers n GB. It records the folders it
// was asked for, how many reads ran at once at the most, and whether one
// ran on the window's thread.
class HeldVolume {
public:
    // Releases every read still held when the test body ends, pass or fail, so a worker isn't left
    // sitting out its ten-second wait.
    ~HeldVolume() { allow(std::numeric_limits<int>::max()); }

    // The function holds the State by shared pointer and not this object, so a read still running
    // on a worker keeps its lock and counters alive after the volume is gone.
    FreeSpaceReader::Read read() const {
        return [state = state_](const QString& folder) -> std::optional<std::int64_t> {
            std::unique_lock guard(state->lock);
            state->folders.append(folder);
            // Taken under the lock and after the append, so numbers are unique and the first read
            // is 1.
            const auto number = state->folders.size();
            // Once true it stays true, so a single read on the window's thread is remembered
            // through any later ones on workers.
            state->onWindowThread =
                state->onWindowThread ||
                QThread::currentThread() == QCoreApplication::instance()->thread();
            // The count goes up before the comparison, so this read is included: a second one
            // entering while the first waits makes it 2. That can happen because the wait below
            // gives up the lock.
            state->mostAtOnce = std::max(state->mostAtOnce, ++state->running);
            // The condition is tested before sleeping, so a read that was already allowed answers
            // at once. The wait's result is ignored: after ten seconds the read answers anyway,
            // and a forgotten allow() fails a test instead of hanging it. The lock is held again
            // on return, which the count below needs.
            state->answerable.wait_for(guard, 10s, [&] { return state->allowed >= number; });
            --state->running;
            return number * 1'000'000'000;
        };
    }
    // Lets the reads up to the count-th answer.
    void allow(int count) {
        {
            // The inner block ends the lock before the notification, so woken workers don't run
            // straight into a held lock. The count is a total and not an addition: allow(2) after
            // allow(1) lets just one more read through.
            const std::lock_guard guard(state_->lock);
            state_->allowed = count;
        }
        // Wakes all waiters because each one waits for its own number, and waking a single one
        // might pick a read that isn't allowed yet.
        state_->answerable.notify_all();
    }
    // Returns a copy made under the lock, as a worker may append while the test looks at the list.
    QStringList folders() const {
        const std::lock_guard guard(state_->lock);
        return state_->folders;
    }
    // Counts reads that have started, since the folder is recorded before the wait. Seeing 1 here
    // with nothing allowed means that read is in flight.
    qsizetype reads() const { return folders().size(); }
    int mostAtOnce() const {
        const std::lock_guard guard(state_->lock);
        return state_->mostAtOnce;
    }
    bool readOnWindowThread() const {
        const std::lock_guard guard(state_->lock);
        return state_->onWindowThread;
    }

private:
    // Shared by the test's thread and the reading workers; each field is touched only while the
    // lock is held.
    struct State {
        std::mutex lock;
        std::condition_variable answerable;
        // The highest read number that may answer. It starts at 0 and numbers start at 1, so the
        // first read is held until allow() is called.
        qsizetype allowed = 0;
        QStringList folders;
        int running = 0;
        int mostAtOnce = 0;
        bool onWindowThread = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The download folder preference for one test.
class ChosenFolder {
public:
    // Create it before the page, or before the change that makes the page refresh, so that the new
    // folder is the one looked up.
    explicit ChosenFolder(const QString& path) {
        Defaults::standard().set(QStringLiteral("downloadFolder"), path);
    }
    // Removes the preference instead of putting an earlier value back, so two of these must not
    // overlap in one test.
    ~ChosenFolder() { Defaults::standard().remove(QStringLiteral("downloadFolder")); }
    // Not copyable, because a copy's destructor would clear the preference while the original
    // still stands for it.
    ChosenFolder(const ChosenFolder&) = delete;
    ChosenFolder& operator=(const ChosenFolder&) = delete;
};

// Hosts one page per test and reads it back through object names, so the tests check what is shown
// rather than the page's inner state.
class OfflinePageTest : public BrowseFixture {
protected:
    // Without a reader of its own, a test gets one that answers with freeBytes as it was at this
    // call. Set freeBytes first; a later change isn't seen. The value is copied into the function,
    // so a worker never reaches into the fixture.
    OfflinePage& show(FreeSpaceReader::Read readFreeSpace = {}) {
        if (!readFreeSpace)
            readFreeSpace = [free = freeBytes](const QString&) {
                return free;
            };
        page = new OfflinePage(*browseEnv, nullptr, std::move(readFreeSpace));
        host(*page, {900, 900});
        return *page;
    }
    // A missing label gives a text that no expectation matches, so the comparison fails with a
    // readable message instead of dereferencing null.
    QString text(const QString& name) const {
        auto* label = page->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Both the object name and the row's type must match. Null is a normal result, and the tests
    // use it to show that a video has no row of that kind.
    template <typename Row> Row* row(const QString& prefix, const QString& id) const {
        return page->findChild<Row*>(prefix + id);
    }
    QPushButton* button(QWidget* row, const QString& name) const {
        return row ? row->findChild<QPushButton*>(name) : nullptr;
    }
    // False for a hidden widget and for one that was never made, so a negative check doesn't tell
    // the two apart.
    bool visible(const QString& name) const {
        auto* widget = page->findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }
    // Follows the current folder preference, so an expectation built after a ChosenFolder names
    // the new folder.
    QString folderText() const {
        return OfflinePage::abbreviated(Downloads::folderPath(), QDir::homePath());
    }
    // The usage line of an empty library under the default limit.
    QString emptyUsage(const QString& free = {}) const {
        // With "1 GB" the line reads "Nothing of your 20 GB limit · 1 GB free on this computer · "
        // and then the folder; with no figure the middle part is missing altogether, separator
        // included.
        return QStringLiteral("Nothing of your 20 GB limit · ") +
               (free.isEmpty() ? QString() : free + QStringLiteral(" free on this computer · ")) +
               folderText();
    }

    // Empty unless a test sets it, which means the free space is unknown and the usage line has no
    // figure for it.
    std::optional<std::int64_t> freeBytes;
    OfflinePage* page = nullptr;
};

TEST_F(OfflinePageTest, EmptyPageWithDefaultRules) {
    show();
    EXPECT_EQ(text(QStringLiteral("offline-subtitle")), QStringLiteral("Nothing downloaded"));
    // The free space was not set for this test, so the line goes straight from the limit to the
    // folder.
    EXPECT_EQ(text(QStringLiteral("offline-usage")),
              QStringLiteral("Nothing of your 20 GB limit · ") + folderText());
    auto* bar = page->findChild<QProgressBar*>(QStringLiteral("offline-usage-bar"));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->property("overLimit").toBool());
    EXPECT_FALSE(visible(QStringLiteral("offline-downloading")));
    EXPECT_TRUE(visible(QStringLiteral("offline-nothing")));
    EXPECT_NE(page->findChild<OfflineRulesView*>(), nullptr);
    EXPECT_TRUE(visible(QStringLiteral("rule-removeFinished")));
}

TEST_F(OfflinePageTest, UsageLineAndBarAgainstTheLimit) {
    struct Case {
        std::int64_t used;
        int bar;
        bool over;
    };
    store(QStringLiteral("a"), QStringLiteral("A"));
    Organization org = library->org();
    // The bar counts in thousandths of the limit. With 2 GB, one billion bytes gives 500 and two
    // billion gives 1000. Exactly the limit is not over it, one byte more is, and the bar stops at
    // 1000 however far past the limit the downloads go.
    org.rules.limitGB = 2;
    library->setOrg(org);
    freeBytes = 310'200'000'000;
    show();
    for (const Case& c : {Case{1'000'000'000, 500, false}, Case{2'000'000'000, 1000, false},
                          Case{2'000'000'001, 1000, true}, Case{90'000'000'000, 1000, true}}) {
        // The same video is recorded anew each time, so the total is this case's figure and not a
        // sum. That is why the subtitle below speaks of 90 GB in 1 video.
        markDownloaded(QStringLiteral("a"), c.used);
        settle(0);
        auto* bar = page->findChild<QProgressBar*>(QStringLiteral("offline-usage-bar"));
        EXPECT_EQ(bar->value(), c.bar) << c.used;
        EXPECT_EQ(bar->property("overLimit").toBool(), c.over) << c.used;
        // The orange highlight must come and go with the overLimit property, so both directions
        // are compared.
        EXPECT_EQ(bar->palette().color(QPalette::Highlight) == QColor(0xff, 0x95, 0x00), c.over);
    }
    EXPECT_EQ(text(QStringLiteral("offline-subtitle")), QStringLiteral("90 GB · 1 video · 10m"));
    const QString withFreeSpace =
        QStringLiteral("90 GB of your 2 GB limit · 310.2 GB free on this computer · ") +
        folderText();
    // The free figure comes from a worker, so this part of the line is polled for and not read
    // once.
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("offline-usage")) == withFreeSpace; }))
        << text(QStringLiteral("offline-usage")).toStdString();

    // The usage line's parts; the home folder only as a whole leading part.
    EXPECT_EQ(OfflinePage::usageLine(0, 20, std::nullopt, QStringLiteral("/home/u/Videos/Orvane"),
                                     QStringLiteral("/home/u")),
              QStringLiteral("Nothing of your 20 GB limit · ~/Videos/Orvane"));
    // The counterpart to the unknown figure: a free space of 0 is a known value and is shown. A
    // single byte is no longer "Nothing", and a limit of 20.9 is cut to 20, not rounded up.
    EXPECT_EQ(
        OfflinePage::usageLine(1, 20.9, 0, QStringLiteral("/media/x"), QStringLiteral("/home/u")),
        fmtBytes(1) + QStringLiteral(" of your 20 GB limit · ") + fmtBytes(0) +
            QStringLiteral(" free on this computer · /media/x"));
    struct Path {
        const char* path;
        const char* shown;
    };
    // "/home/user2" starts with the same characters as "/home/u" but is another folder, and
    // "/srv/home/u" has it only at the end; a plain prefix or substring test would get one of them
    // wrong.
    for (const Path& p :
         {Path{"/home/u", "~"}, Path{"/home/u/Videos", "~/Videos"},
          Path{"/home/user2/Videos", "/home/user2/Videos"}, Path{"/srv/home/u", "/srv/home/u"}})
        EXPECT_EQ(OfflinePage::abbreviated(QString::fromLatin1(p.path), QStringLiteral("/home/u")),
                  QString::fromLatin1(p.shown));
}

TEST_F(OfflinePageTest, RowsOfTheManagerAndTheirLabel) {
    store(QStringLiteral("a"), QStringLiteral("Running"), 600);
    store(QStringLiteral("b"), QStringLiteral("Asked for"));
    store(QStringLiteral("c"), QStringLiteral("In Up Next"));
    store(QStringLiteral("x"), QStringLiteral("Fails"));
    show();
    // This video runs and fails alone before the others are requested, which leaves the running
    // place free for the next one.
    downloads->request(QStringLiteral("x"));
    settleDownloads();
    failJob(QStringLiteral("x"), QStringLiteral("No connection"));
    // Requested first, so it takes the running place and the one after it has to wait.
    downloads->request(QStringLiteral("a"));
    downloads->request(QStringLiteral("b"));
    library->addToEnd({QStringLiteral("c")});
    Organization org = library->org();
    // The third video is never requested. It is queued only because it is in Up Next and this rule
    // covers the first three there.
    org.rules.upNextCount = 3;
    library->setOrg(org);
    library->saveOrganize();
    settleDownloads();
    // The rows and the label below all depend on this one being the running download.
    ASSERT_TRUE(downloads->active().contains(QStringLiteral("a")));

    EXPECT_TRUE(visible(QStringLiteral("offline-downloading")));
    // The failed download has a row in the same box but counts in neither number.
    EXPECT_EQ(text(QStringLiteral("offline-downloading-label")),
              QStringLiteral("Downloading 1 now · 2 waiting"));
    auto* active = row<ActiveRow>(QStringLiteral("offline-active-"), QStringLiteral("a"));
    auto* asked = row<WaitingRow>(QStringLiteral("offline-waiting-"), QStringLiteral("b"));
    auto* rule = row<WaitingRow>(QStringLiteral("offline-waiting-"), QStringLiteral("c"));
    auto* failed = row<FailedRow>(QStringLiteral("offline-failed-"), QStringLiteral("x"));
    ASSERT_TRUE(active && asked && rule && failed);
    EXPECT_EQ(row<WaitingRow>(QStringLiteral("offline-waiting-"), QStringLiteral("a")), nullptr)
        << "the running download is not waiting as well";
    EXPECT_EQ(active->detail(), QStringLiteral("0% · 1080p"));
    EXPECT_EQ(asked->detail(), QStringLiteral("Waiting · because you asked"));
    // The button has one object name for both kinds of waiting row, but its text depends on the
    // reason: Cancel for a request, Skip for a rule.
    EXPECT_EQ(button(asked, QStringLiteral("offline-skip"))->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(button(asked, QStringLiteral("offline-skip"))->toolTip(),
              QStringLiteral("Don't download it"));
    EXPECT_EQ(rule->detail(), QStringLiteral("Waiting · because it's in Up Next"));
    EXPECT_EQ(button(rule, QStringLiteral("offline-skip"))->text(), QStringLiteral("Skip"));
    EXPECT_EQ(failed->detail(), QStringLiteral("Failed · No connection"));
    EXPECT_EQ(failed->detailColor(), QColor(0xff, 0x95, 0x00));

    // A tick updates the running row in place; the other rows stay.
    downloads->setActive(QStringLiteral("a"),
                         Downloads::Active{0.5, 2.0, nullptr, Downloads::Quality::best, nullptr});
    // Comparing pointers shows that the widget itself was kept, not replaced by an equal one.
    EXPECT_EQ(row<ActiveRow>(QStringLiteral("offline-active-"), QStringLiteral("a")), active);
    // Half of the 600 seconds is left, and at speed 2 that takes 150 seconds. Two and a half
    // minutes is shown as "about 2m", so the minutes are cut down.
    EXPECT_EQ(active->detail(), QStringLiteral("50% · Best · about 2m left"));
    EXPECT_DOUBLE_EQ(active->progressGlide().target(), 0.5) << "the bar runs on to 50%";
    EXPECT_EQ(row<WaitingRow>(QStringLiteral("offline-waiting-"), QStringLiteral("b")), asked);

    // Skip on the Up Next rule's video declines it for good.
    button(rule, QStringLiteral("offline-skip"))->click();
    settleDownloads();
    EXPECT_TRUE(library->org().declined.contains(QStringLiteral("c")));
    EXPECT_EQ(row<WaitingRow>(QStringLiteral("offline-waiting-"), QStringLiteral("c")), nullptr);
    // Cancel on the user's request: declined, no longer requested.
    button(asked, QStringLiteral("offline-skip"))->click();
    settleDownloads();
    EXPECT_TRUE(library->org().declined.contains(QStringLiteral("b")));
    EXPECT_FALSE(library->org().requested.contains(QStringLiteral("b")));
    // The first download still runs, and both declined videos have left the queue.
    EXPECT_EQ(text(QStringLiteral("offline-downloading-label")),
              QStringLiteral("Downloading 1 now · 0 waiting"));

    // Try Again forgets the failure and leaves the request alone, so the
    // video is queued again.
    button(failed, QStringLiteral("offline-retry"))->click();
    settleDownloads();
    EXPECT_FALSE(downloads->failed().contains(QStringLiteral("x")));
    EXPECT_TRUE(library->org().requested.contains(QStringLiteral("x")));
    // It waits instead of starting, because the first download still has the running place.
    EXPECT_NE(row<WaitingRow>(QStringLiteral("offline-waiting-"), QStringLiteral("x")), nullptr);

    // Cancel on the running download stops it and declines it.
    button(active, QStringLiteral("offline-cancel"))->click();
    // Read right after the click without settling, so the decline must reach the library within
    // the click itself.
    EXPECT_TRUE(library->org().declined.contains(QStringLiteral("a")));
    EXPECT_FALSE(library->org().requested.contains(QStringLiteral("a")));
}

TEST_F(OfflinePageTest, FailedRowCancelEndsItForGoodAndOnlyFailuresShowTheBox) {
    store(QStringLiteral("x"), QStringLiteral("Fails"));
    store(QStringLiteral("y"), QStringLiteral("Leaves"));
    show();
    // Each video is requested, started and failed before the next, so that both end up in the
    // manager's failures.
    downloads->request(QStringLiteral("x"));
    settleDownloads();
    failJob(QStringLiteral("x"), QStringLiteral("Gone"));
    downloads->request(QStringLiteral("y"));
    settleDownloads();
    failJob(QStringLiteral("y"), QStringLiteral("Gone too"));
    ASSERT_EQ(downloads->failed().size(), 2);
    // A video that left the library is counted by the manager, not drawn.
    library->remove(QStringLiteral("y"));
    settleDownloads();
    ASSERT_TRUE(downloads->failed().contains(QStringLiteral("y")));
    // The box stays open at zero running and zero waiting because one failure still has a row to
    // draw.
    EXPECT_TRUE(visible(QStringLiteral("offline-downloading")));
    EXPECT_EQ(text(QStringLiteral("offline-downloading-label")),
              QStringLiteral("Downloading 0 now · 0 waiting"));
    EXPECT_EQ(row<FailedRow>(QStringLiteral("offline-failed-"), QStringLiteral("y")), nullptr);

    auto* failed = row<FailedRow>(QStringLiteral("offline-failed-"), QStringLiteral("x"));
    ASSERT_NE(failed, nullptr);
    button(failed, QStringLiteral("offline-cancel"))->click();
    settleDownloads();
    EXPECT_FALSE(downloads->failed().contains(QStringLiteral("x")));
    EXPECT_TRUE(library->org().declined.contains(QStringLiteral("x")));
    // Clearing the failure alone would put the video back in the queue, as Try Again does; the
    // decline is what keeps it out.
    EXPECT_FALSE(downloads->isWaiting(QStringLiteral("x")));
    EXPECT_EQ(row<FailedRow>(QStringLiteral("offline-failed-"), QStringLiteral("x")), nullptr);
}

TEST_F(OfflinePageTest, DownloadedRowsDetailsAndRemove) {
    // The cases sit at the edges of the detail text. A position of 29 seconds is "not started",
    // while 30 leaves 1170 seconds, shown as "19m left". The watched flag wins over a position of
    // 30, and Up Next wins over the collection for a video that is in both.
    store(QStringLiteral("a"), QStringLiteral("In Up Next"), 1200, 29);
    store(QStringLiteral("b"), QStringLiteral("Half watched"), 1200, 600);
    store(QStringLiteral("c"), QStringLiteral("Watched"), 1200, 30, true);
    store(QStringLiteral("d"), QStringLiteral("Best"), 1200, 30);
    makeCollection(QStringLiteral("Films"), {QStringLiteral("a"), QStringLiteral("b")});
    library->addToEnd({QStringLiteral("a")});
    for (const char* id : {"a", "b", "c", "d"})
        markDownloaded(QString::fromLatin1(id), 1'500'000'000);
    // Must follow markDownloaded, since it changes the download record through an optional that is
    // empty before that.
    library->update(QStringLiteral("d"), true,
                    [](LibraryEntry& entry) { entry.download->quality = DownloadQuality::best; });
    show();
    struct Case {
        const char* id;
        const char* detail;
    };
    for (const Case& c :
         {Case{"a", "Up Next · not started · 1080p"}, Case{"b", "Films · 10m left · 1080p"},
          Case{"c", "Watched · 1080p"}, Case{"d", "19m left · Best"}}) {
        auto* downloaded =
            row<DownloadedRow>(QStringLiteral("offline-downloaded-"), QString::fromLatin1(c.id));
        ASSERT_NE(downloaded, nullptr) << c.id;
        EXPECT_EQ(downloaded->detail(), QString::fromUtf8(c.detail));
        EXPECT_EQ(downloaded->sizeText(), QStringLiteral("1.5 GB"));
    }
    EXPECT_FALSE(visible(QStringLiteral("offline-nothing")));
    // Four times 1.5 GB, and four times the full 1200 seconds: the time is the videos' whole
    // length, not what is left to watch.
    EXPECT_EQ(text(QStringLiteral("offline-subtitle")), QStringLiteral("6 GB · 4 videos · 1h 20m"));

    // The file was deleted outside the application: Remove still clears
    // the record and declines the video, which stays in the library.
    const QString path = library->entry(QStringLiteral("b"))->download->path;
    ASSERT_TRUE(QFile::remove(path));
    button(row<DownloadedRow>(QStringLiteral("offline-downloaded-"), QStringLiteral("b")),
           QStringLiteral("offline-remove"))
        ->click();
    settle(0);
    // Asserted because the next lines read through the entry; only its download may be gone, while
    // the watch position of 600 is kept.
    ASSERT_TRUE(library->entry(QStringLiteral("b")));
    EXPECT_FALSE(library->entry(QStringLiteral("b"))->download);
    EXPECT_EQ(library->entry(QStringLiteral("b"))->position, 600);
    EXPECT_TRUE(library->org().declined.contains(QStringLiteral("b")));
    EXPECT_EQ(row<DownloadedRow>(QStringLiteral("offline-downloaded-"), QStringLiteral("b")),
              nullptr);
    // Its file still there: it leaves the download folder.
    const QString kept = library->entry(QStringLiteral("c"))->download->path;
    button(row<DownloadedRow>(QStringLiteral("offline-downloaded-"), QStringLiteral("c")),
           QStringLiteral("offline-remove"))
        ->click();
    settle(0);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_FALSE(library->entry(QStringLiteral("c"))->download);
}

TEST_F(OfflinePageTest, ShowInFolderMakesTheMissingFolderAndRevealsIt) {
    // Its parent folders are missing as well, so the page has to make the whole path and not just
    // the last folder.
    const QString missing = root.filePath(QStringLiteral("not/yet/Orvane"));
    const ChosenFolder chosen(missing);
    show();
    auto* reveal = page->findChild<QPushButton*>(QStringLiteral("offline-reveal"));
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    ASSERT_TRUE(waitUntil([&] { return !revealed.isEmpty(); }));
    EXPECT_EQ(revealed, QStringList{missing});
    EXPECT_TRUE(QFileInfo(missing).isDir());
}

// The free space is read on a worker, so the window's thread never waits
// on the disk: the line leaves the figure out until it arrives, and the
// page makes no folder to ask about it.
TEST_F(OfflinePageTest, TheFreeSpaceArrivesFromAWorkerAndMakesNoFolder) {
    const QString missing = root.filePath(QStringLiteral("not/yet/Orvane"));
    const ChosenFolder chosen(missing);
    HeldVolume volume;
    show(volume.read());
    EXPECT_EQ(text(QStringLiteral("offline-usage")), emptyUsage());
    // Waits until the read has really begun on the volume, so the check that follows looks at the
    // page during a read and not before one.
    ASSERT_TRUE(waitUntil([&] { return volume.reads() == 1; }));
    EXPECT_EQ(text(QStringLiteral("offline-usage")), emptyUsage()) << "no figure while it reads";
    volume.allow(1);
    EXPECT_TRUE(waitUntil([&] {
        return text(QStringLiteral("offline-usage")) == emptyUsage(QStringLiteral("1 GB"));
    })) << text(QStringLiteral("offline-usage")).toStdString();
    // Exactly one read, asked about the folder as configured even though it doesn't exist.
    EXPECT_EQ(volume.folders(), QStringList{missing});
    EXPECT_FALSE(volume.readOnWindowThread());
    // Only Show in Folder may make the folder; looking at the page leaves the disk as it was.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(OfflinePageTest, ARefreshStormReadsTheDiskOnceMoreAndTheNewestFigureWins) {
    HeldVolume volume;
    show(volume.read());
    ASSERT_TRUE(waitUntil([&] { return volume.reads() == 1; }));
    // While the first read waits on the disk, the library changes 200 times.
    for (int i = 0; i < 200; ++i) {
        Organization org = library->org();
        // The limit alternates so that each round is a real change. The last round is 199, an odd
        // number, which leaves 50 GB as the limit the final line must show.
        org.rules.limitGB = i % 2 == 0 ? 100 : 50;
        library->setOrg(org);
    }
    // Gives a wrongly started second read the time to show up before the count is checked.
    settle(50);
    EXPECT_EQ(volume.reads(), 1) << "no read is queued behind the one in flight";
    volume.allow(1);
    // Once the first read has answered, one more follows, because the library changed while it was
    // out.
    ASSERT_TRUE(waitUntil([&] { return volume.reads() == 2; }));
    volume.allow(2);
    auto* reader = page->findChild<FreeSpaceReader*>();
    ASSERT_NE(reader, nullptr);
    // The volume's counters say only that a read began. The reader's own state is awaited here, so
    // its answer has arrived before the text is compared.
    ASSERT_TRUE(waitUntil([&] { return !reader->isReading(); }));
    settle(50);
    EXPECT_EQ(volume.reads(), 2) << "every refresh of the storm folded into one read";
    EXPECT_EQ(volume.mostAtOnce(), 1);
    // The 2 GB is the second read's answer and the 50 GB the last limit set; 1 GB here would be
    // the older figure left standing.
    EXPECT_EQ(text(QStringLiteral("offline-usage")),
              QStringLiteral("Nothing of your 50 GB limit · 2 GB free on this computer · ") +
                  folderText());

    // The page closes while a read waits: the answer finds no page to write
    // to and is dropped.
    store(QStringLiteral("a"), QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return volume.reads() == 3; }));
    // The third read is still held, so a page that waited for its worker while closing would stall
    // here until the volume's time limit.
    delete page;
    page = nullptr;
    // Answers only after the page is gone, and the settling that follows lets that answer arrive
    // within this test.
    volume.allow(3);
    settle(100);
}

TEST_F(OfflinePageTest, AFigureReadForTheFolderShownBeforeIsDropped) {
    HeldVolume volume;
    show(volume.read());
    // Kept before the preference changes, because the call gives the new folder from then on.
    const QString first = Downloads::folderPath();
    ASSERT_TRUE(waitUntil([&] { return volume.reads() == 1; }));
    const QString other = root.filePath(QStringLiteral("elsewhere"));
    const ChosenFolder chosen(other);
    // A change in the library makes the page refresh, and that is when it takes up the new folder.
    store(QStringLiteral("a"), QStringLiteral("A"));
    settle(0);
    // Already names the new folder, with no figure, while the read for the old one is still held.
    EXPECT_EQ(text(QStringLiteral("offline-usage")), emptyUsage());
    volume.allow(1);
    // The second read starts once the first one's answer was looked at.
    ASSERT_TRUE(waitUntil([&] { return volume.reads() == 2; }));
    EXPECT_EQ(volume.folders(), (QStringList{first, other}));
    settle(0);
    // The first read's 1 GB has arrived by now, so its absence shows that the page compared
    // folders and not just that it was early.
    EXPECT_EQ(text(QStringLiteral("offline-usage")), emptyUsage())
        << "the first folder's figure is not shown for the second";
    volume.allow(2);
    EXPECT_TRUE(waitUntil([&] {
        return text(QStringLiteral("offline-usage")) == emptyUsage(QStringLiteral("2 GB"));
    })) << text(QStringLiteral("offline-usage")).toStdString();
}

TEST_F(OfflinePageTest, ActiveDetailTimeLeftOnlyForAKnownSpeed) {
    LibraryEntry entry;
    entry.meta.duration = 600;
    struct Case {
        double fraction;
        std::optional<double> speed;
        DownloadQuality quality;
        const char* detail;
    };
    // Percentages are cut, so 0.999 is 99% and a download that isn't finished never reads 100%.
    // Half of 600 seconds at speed 1 is 300 seconds, hence 5m. No speed, zero, a negative one and
    // infinity all leave the time out, as none gives a usable duration.
    const Case cases[] = {
        {0.42, std::nullopt, DownloadQuality::compatible, "42% · 1080p"},
        {0.999, 0.0, DownloadQuality::best, "99% · Best"},
        {0.5, 1.0, DownloadQuality::compatible, "50% · 1080p · about 5m left"},
        {0.5, -1.0, DownloadQuality::compatible, "50% · 1080p"},
        {0.5, std::numeric_limits<double>::infinity(), DownloadQuality::compatible, "50% · 1080p"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActiveRow::detailText(entry,
                                        Downloads::Active{c.fraction, c.speed, nullptr, c.quality, nullptr}),
                  QString::fromUtf8(c.detail));
    // Held back by the limit, so the row gives two reasons: first why the video is wanted, then
    // why it isn't starting.
    Downloads::Queued held{QStringLiteral("a"), QStringLiteral("because it's in Films"), false,
                           QStringLiteral("over your 20 GB limit")};
    EXPECT_EQ(WaitingRow::detailText(held),
              QStringLiteral("Waiting · because it's in Films · over your 20 GB limit"));
}

// The running row's bar runs linearly over 0.4 s to each report, on from
// where it is when the next report comes; under Reduce Motion on the fade.
// The first fraction a row shows is simply there.
TEST_F(OfflinePageTest, TheRunningRowsBarRunsOnToEachReport) {
    AnimationClock frames;
    LibraryEntry entry = store(QStringLiteral("a"), QStringLiteral("A"));
    const auto active = [](double fraction) {
        return Downloads::Active{fraction, std::nullopt, nullptr, DownloadQuality::compatible,
                                 nullptr};
    };
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "Reduce Motion" : "motion");
        browseEnv->reduceMotion = [reduce] { return reduce; };
        // A new row for each pass, so both start from a first fraction of 0.2 with no movement
        // left over from the pass before.
        auto* row = new ActiveRow(*browseEnv, entry, active(0.2), window.get());
        row->setGeometry(0, 0, 700, 80);
        row->setVisible(true);
        window->show();
        settle(0);
        const ProgressGlide& bar = row->progressGlide();
        EXPECT_DOUBLE_EQ(bar.shown(), 0.2);
        // The widget counts in thousandths of the fraction, so 0.2 is 200, and the tolerance of
        // 0.02 further down becomes 20.
        EXPECT_EQ(row->progress().value(), 200);

        row->update(entry, active(0.6));
        EXPECT_EQ(row->detail(), QStringLiteral("60% · 1080p")) << "the text is new at once";
        EXPECT_DOUBLE_EQ(bar.shown(), 0.2);
        // Half of the 400 ms run, or of the 180 ms fade under Reduce Motion. From 0.2 to 0.6 the
        // middle is 0.4 in both.
        frames.advance(reduce ? 90ms : 200ms);
        EXPECT_NEAR(bar.shown(), 0.4, 0.02) << "half-way at half its time";
        EXPECT_NEAR(row->progress().value(), 400, 20);
        // A lower fraction arrives in mid-run. The place reached is read after this call, and a
        // single frame later the bar must already be below it.
        row->update(entry, active(0.3));
        const double reached = bar.shown();
        frames.advance(16ms);
        EXPECT_LT(bar.shown(), reached) << "turned round from where it was";
        // Longer than either duration, so the bar has to end exactly on the last report.
        frames.advance(1s);
        EXPECT_DOUBLE_EQ(bar.shown(), 0.3);
        EXPECT_EQ(row->progress().value(), 300);
        // The row belongs to the window, so without this the first pass's row would stay there
        // beside the second's.
        delete row;
    }
}

// Download All of a long library beside thousands of downloads: the page
// makes rows only near what is in sight, a row scrolled to far down shows
// and acts, and a change at the end of a list moves only the rows in sight.
class LongOfflinePageTest : public OfflinePageTest {
protected:
    static constexpr int count = 10'000;

    // count downloaded videos (v00000 the oldest download, so the last row)
    // and count more asked for, as Download All does.
    void fill() {
        Library::Entries entries;
        QStringList wanted;
        for (int i = 0; i < 2 * count; ++i) {
            VideoMeta meta;
            // Padded to five digits, so ids run from v00000 to v19999 and sort as text in the same
            // order as their numbers.
            meta.id = QStringLiteral("v%1").arg(i, 5, 10, QLatin1Char('0'));
            meta.title = QStringLiteral("Video ") + meta.id;
            meta.duration = 600;
            LibraryEntry entry = LibraryEntry::create(meta.id, meta, clock.now());
            // Each download is one second later than the one before it, so v00000 is the oldest.
            // At 1,000,000 bytes each, the 10,000 of them come to 10 GB.
            if (i < count)
                entry.download = DownloadInfo{Downloads::folder() + QStringLiteral("/") + meta.id +
                                                  QStringLiteral(".mp4"),
                                              DownloadQuality::compatible, 1'000'000,
                                              clock.now().addingSeconds(i)};
            else
                wanted.append(meta.id);
            entries.insert(meta.id, std::move(entry));
        }
        library->setEntries(std::move(entries));
        show();
        // One call with the whole list and with the page already open, so the page has to cope
        // with the queue growing by thousands at once.
        downloads->request(wanted);
        settleDownloads();
    }
    // Counts the rows that exist under the page, in sight or not, which is what shows whether far
    // rows are really left unmade.
    qsizetype madeRows() const { return page->findChildren<OfflineRow*>().size(); }
    // The whole row must lie inside the viewport; one that is cut off at an edge doesn't count as
    // in sight.
    bool inSight(const QWidget* row) const {
        return row && row->isVisible() &&
               page->viewport()->rect().contains(
                   QRect(row->mapTo(page->viewport(), QPoint()), row->size()));
    }
    // Rows for about three pages of a 900-point window, nowhere near all.
    static constexpr qsizetype fewRows = 60;
};

TEST_F(LongOfflinePageTest, RowsOnlyNearSightAndARowScrolledToActs) {
    fill();
    // One running and 9,999 queued: nothing requested was lost, and no downloaded video was
    // queued.
    ASSERT_EQ(downloads->active().size() + downloads->queue().size(), std::size_t{count});
    EXPECT_EQ(text(QStringLiteral("offline-downloading-label")),
              QStringLiteral("Downloading 1 now · 9999 waiting"));
    EXPECT_EQ(text(QStringLiteral("offline-subtitle")),
              QStringLiteral("10 GB · ") + fmtCount(count, count * 600.0));
    // Without this, a page that made no rows at all would pass the upper bound.
    EXPECT_GT(madeRows(), 0);
    EXPECT_LE(madeRows(), fewRows);

    // The last of the queue, far down: made when scrolled to, and its Skip
    // declines it.
    const QString last = downloads->queue().back().id;
    EXPECT_EQ(row<WaitingRow>(QStringLiteral("offline-waiting-"), last), nullptr);
    // The row is looked up right after this with no settling between, so scrolling must make the
    // rows before it returns.
    page->scrollToRow(last);
    auto* waiting = row<WaitingRow>(QStringLiteral("offline-waiting-"), last);
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(inSight(waiting));
    // Only the beginning is compared, since a waiting row may add a second reason for being held
    // back.
    EXPECT_TRUE(waiting->detail().startsWith(QStringLiteral("Waiting · because you asked")));
    EXPECT_LE(madeRows(), fewRows);
    button(waiting, QStringLiteral("offline-skip"))->click();
    settleDownloads();
    EXPECT_TRUE(library->org().declined.contains(last));
    EXPECT_EQ(row<WaitingRow>(QStringLiteral("offline-waiting-"), last), nullptr);
    EXPECT_EQ(text(QStringLiteral("offline-downloading-label")),
              QStringLiteral("Downloading 1 now · 9998 waiting"));

    // The oldest download, the last row of the page's second list.
    const QString oldest = QStringLiteral("v00000");
    page->scrollToRow(oldest);
    auto* downloaded = row<DownloadedRow>(QStringLiteral("offline-downloaded-"), oldest);
    ASSERT_NE(downloaded, nullptr);
    EXPECT_TRUE(inSight(downloaded));
    EXPECT_EQ(downloaded->detail(), QStringLiteral("not started · 1080p"));
    EXPECT_EQ(downloaded->sizeText(), QStringLiteral("1 MB"));
    EXPECT_EQ(row<WaitingRow>(QStringLiteral("offline-waiting-"), downloads->queue().front().id),
              nullptr)
        << "the top of the queue was dropped far out of sight";
    EXPECT_LE(madeRows(), fewRows);
    button(downloaded, QStringLiteral("offline-remove"))->click();
    settle(0);
    EXPECT_FALSE(library->entry(oldest)->download);
    EXPECT_EQ(row<DownloadedRow>(QStringLiteral("offline-downloaded-"), oldest), nullptr);
    // The remaining 9,999 MB are 9.999 GB, which still rounds to "10 GB"; only the count and the
    // time show that one has gone.
    EXPECT_EQ(text(QStringLiteral("offline-subtitle")),
              QStringLiteral("10 GB · ") + fmtCount(count - 1, (count - 1) * 600.0));
}

TEST_F(LongOfflinePageTest, AChangeAtTheEndMovesOnlyTheRowsInSight) {
    // Stands before the page is made, so the page's movements run on this clock from the start.
    AnimationClock animations;
    fill();
    // Looks the row up anew on each call, because rows are made and dropped as the list changes
    // and a kept pointer could dangle.
    const auto downloadedRow = [this](int i) {
        return row<DownloadedRow>(QStringLiteral("offline-downloaded-"),
                                  QStringLiteral("v%1").arg(i, 5, 10, QLatin1Char('0')));
    };
    page->scrollToRow(QStringLiteral("v00000"));
    // Lets any movement from filling and scrolling finish, so that only the removal's own moves
    // are counted below.
    animations.advance(1s);
    auto* moves = page->findChild<WidgetRowMoves*>();
    ASSERT_NE(moves, nullptr);
    ASSERT_TRUE(downloadedRow(0) && downloadedRow(3));
    // Height and place are taken before the click, as the later checks measure against the old
    // layout.
    const int rowHeight = downloadedRow(0)->height();
    const QPoint before = downloadedRow(0)->pos();
    // Removing the fourth row from the end: the three below it move up.
    button(downloadedRow(3), QStringLiteral("offline-remove"))->click();
    // Passes no time but lets the change take effect, so the moves exist and stand at their
    // starting point.
    animations.advance(0ms);
    EXPECT_EQ(downloadedRow(3), nullptr) << "the list has changed at once";
    // Rows v00002, v00001 and v00000 lie below the removed one. The thousands above it keep their
    // places and get no move.
    EXPECT_EQ(moves->moving(), 3);
    EXPECT_EQ(downloadedRow(0)->pos(), before) << "it starts at its old place";
    // Half-way, the row must be strictly between its old place and one row height above it; a jump
    // to either end fails.
    animations.advance(Motion::quick().duration / 2);
    EXPECT_LT(downloadedRow(0)->y(), before.y());
    EXPECT_GT(downloadedRow(0)->y(), before.y() - rowHeight);
    // With the half before it this makes one and a half durations, safely past the end of the
    // movement.
    animations.advance(Motion::quick().duration);
    EXPECT_EQ(moves->moving(), 0);
    EXPECT_EQ(downloadedRow(0)->pos(), before - QPoint(0, rowHeight));
    EXPECT_TRUE(inSight(downloadedRow(0)));
}

} // namespace
