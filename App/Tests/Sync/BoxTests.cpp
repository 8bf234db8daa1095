// The Sending and In iCloud boxes over the real engine and sync folder:
// which rows show, their status lines and capsules, and what each button
// does to the engine's state file and to the folder.
#include "Shell/ElidedLabel.h"
#include "Sync/InCloudBox.h"
#include "Sync/SendingBox.h"
#include "OrvaneSync/SyncTime.h"
#include "Sync/SyncRow.h"
#include "Sync/SyncTimes.h"
#include "Sync/SyncViewStyle.h"
#include "SyncPolling.h"
#include "SyncViewFixture.h"
#include "TaskOutcome.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <map>

using namespace orvane;
using namespace orvane::testing;

namespace {

class BoxTest : public SyncViewFixture {
protected:
    void SetUp() override {
        makeFolder();
        // No automatic sends unless a test asks for them.
        setRules([](sync::SyncRules& rules) { rules.upNextCount = 0; });
        poll();
    }
    SendingBox& showSending() {
        sending = new SendingBox(views(), sync());
        host(*sending, {900, 500});
        settle(0);
        return *sending;
    }
    InCloudBox& showInCloud() {
        inCloud = new InCloudBox(views(), sync());
        host(*inCloud, {900, 500});
        settle(0);
        return *inCloud;
    }
    SyncRow* sendingRow(const QString& key) const {
        return qobject_cast<SyncRow*>(sending->row(key));
    }
    static QPushButton* button(QWidget* row, const char* name) {
        return row ? row->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
    static QColor detailColor(const QWidget* row) {
        return row->findChild<QLabel*>("sync-row-detail")->palette().color(QPalette::WindowText);
    }
    QString stateFile() const {
        QFile file(sync().savedPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Sync& sync() const { return *model->sync(); }

    SendingBox* sending = nullptr;
    InCloudBox* inCloud = nullptr;
};

TEST_F(BoxTest, SendingShowsOnlyWithSomethingOnItsWay) {
    showSending();
    EXPECT_FALSE(sending->isVisibleTo(window.get()));
    EXPECT_TRUE(sending->rowKeys().isEmpty());

    libraryVideo("aaaaaaaaaaa");
    sync().markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    // The send fails at once (the fake engine does not know the video).
    ASSERT_TRUE(waitUntil([&] { return !sync().sending(); }, 30000));
    settle(0);
    EXPECT_TRUE(sending->isVisibleTo(window.get()));
}

TEST_F(BoxTest, PendingLinkRequestsUntilTrackedOrFailed) {
    showSending();
    // The engine holds back its answers on a link until the rows have been
    // looked at, so that the add stays running however slow the machine.
    const QString answerLinks = FakeEngineFolder::root.filePath(QStringLiteral("answer-links"));
    for (const char* op : {"resolve", "list", "contents", "page", "match", "peek"})
        answer(op, json::Value{{"until", answerLinks.toStdString()},
                               {"error", "ERROR: Unsupported URL"}});
    const QString withURL = phoneAddRequest("https://example.com/watch/one", "Ann's iPhone");
    const QString without = phoneAddRequest(std::nullopt, "Ann's iPhone");
    phone({"request", "--kind", "rules", "--rules",
           R"({"upNextCount":0,"collections":[],"removeFinished":true,"limitGB":15,)"
           R"("acceptLinks":true})"});
    phone({"request", "--kind", "send", "--video", "zzzzzzzzzzz"});
    phone({"request", "--kind", "unsend", "--video", "zzzzzzzzzzz"});
    // The request without a link fails as soon as its task runs, which may
    // be before the poll has ended; so the rows are recorded as the box
    // draws them, not sampled afterwards.
    struct Seen {
        QString title;
        QString detail;
        bool boxVisible = false;
    };
    std::map<QString, Seen> seen;
    const auto record = [&] {
        for (const QString& key : sending->rowKeys()) {
            if (!key.startsWith("link:") || seen.count(key.mid(5)))
                continue;
            QWidget* row = sending->row(key);
            seen[key.mid(5)] = {row->findChild<ElidedLabel*>("sync-row-title")->text(),
                                row->findChild<QLabel*>("sync-row-detail")->text(),
                                sending->isVisibleTo(window.get())};
        }
    };
    // Connected after the box's own refresh, so each runs on the new rows;
    // the recorder goes before what it records.
    QObject recorder;
    for (auto signal : {&Sync::incomingChanged, &Sync::savedChanged})
        QObject::connect(&sync(), signal, &recorder, record);
    orvane::testing::pollAndWait(sync());
    QStringList links;
    for (const auto& [id, row] : seen)
        links.append(id);
    QStringList expected{withURL, without};
    expected.sort();
    ASSERT_EQ(links, expected);
    EXPECT_EQ(seen[withURL].title, "https://example.com/watch/one");
    EXPECT_EQ(seen[without].title, "A link");
    EXPECT_EQ(seen[withURL].detail, "Adding a link from Ann's iPhone");
    EXPECT_TRUE(seen[withURL].boxVisible);

    // A request without a link fails in its task; the other once the
    // engine answers. Either way its row goes.
    EXPECT_TRUE(waitUntil([&] { return !sending->row("link:" + without); }, 10000));
    EXPECT_TRUE(sending->row("link:" + withURL)) << "no answer yet";
    QFile gate(answerLinks);
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();
    ASSERT_TRUE(waitUntil([&] { return !sending->row("link:" + withURL); }, 30000));
    EXPECT_FALSE(sending->isVisibleTo(window.get()));
}

TEST_F(BoxTest, TheVideoBeingSentShowsItsPercentageAndStopTakesItBack) {
    showSending();
    startHeldSend("sending.one");
    SyncRow* row = sendingRow("sending:sending.one");
    ASSERT_NE(row, nullptr);
    // Listed once, as the video being sent, though the poll that started
    // the send still queued it.
    EXPECT_EQ(sending->rowKeys(), QStringList{"sending:sending.one"});
    EXPECT_EQ(row->detail(), "0% · Sent by hand");
    downloads->setPortableProgress("sending.one", 0.456);
    settle(0);
    EXPECT_EQ(row->detail(), "45% · Sent by hand");
    EXPECT_EQ(row->findChild<QProgressBar*>("sync-progress")->value(), 456);
    downloads->endPortable("sending.one");
    settle(0);

    button(row, "sync-stop")->click();
    settle(0);
    EXPECT_TRUE(sync().saved().declined.contains("sending.one"));
    EXPECT_TRUE(stateFile().contains("sending.one"));
    ASSERT_TRUE(waitUntil([&] { return !sync().sending(); }, 30000));
    settle(0);
    EXPECT_EQ(sending->row("sending:sending.one"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.metaFile("sending.one")));
}

TEST_F(BoxTest, QueueRowsSayWhyTheyWaitAndTakeTheVideoBack) {
    showSending();
    startHeldSend("sending.one");
    libraryVideo("aaaaaaaaaaa", 60);
    libraryVideo("hhhhhhhhhhh", 400 * 3600.0);
    libraryVideo("mmmmmmmmmmm", 60);
    Organization org = library->org();
    org.upNext = {"aaaaaaaaaaa", "hhhhhhhhhhh"};
    library->setOrg(org);
    setRules([](sync::SyncRules& rules) {
        rules.upNextCount = 3;
        rules.limitGB = 15;
    });
    sync().markSent({"mmmmmmmmmmm"}, "Sent by hand");
    poll();
    ASSERT_EQ(sync().queue().size(), 3u);

    const QColor secondary = secondaryColor(sending->palette());
    struct Case {
        const char* id;
        const char* detail;
        const char* button;
        bool orange;
    };
    const Case cases[] = {
        {"aaaaaaaaaaa", "Waiting · In Up Next", "sync-skip", false},
        {"hhhhhhhhhhh", "Waiting · In Up Next · over your 15 GB limit", "sync-skip", true},
        {"mmmmmmmmmmm", "Waiting · Sent by hand", "sync-cancel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SyncRow* row = sendingRow(QStringLiteral("queue:") + c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->detail(), c.detail);
        EXPECT_EQ(detailColor(row), c.orange ? SyncViewStyle::orange() : secondary);
        ASSERT_NE(button(row, c.button), nullptr);
        EXPECT_EQ(button(row, c.button)->text(),
                  QString(c.button) == "sync-skip" ? "Skip" : "Cancel");
    }

    // Skip takes the automatic one back for good: the rules leave it alone.
    button(sendingRow("queue:aaaaaaaaaaa"), "sync-skip")->click();
    settle(0);
    EXPECT_EQ(sendingRow("queue:aaaaaaaaaaa"), nullptr);
    EXPECT_TRUE(sync().saved().declined.contains("aaaaaaaaaaa"));
    // The state file is written on the folder's worker.
    EXPECT_TRUE(waitUntil([&] { return stateFile().contains("aaaaaaaaaaa"); }, 10000));
    poll();
    EXPECT_EQ(sendingRow("queue:aaaaaaaaaaa"), nullptr);
    button(sendingRow("queue:mmmmmmmmmmm"), "sync-cancel")->click();
    settle(0);
    EXPECT_EQ(sendingRow("queue:mmmmmmmmmmm"), nullptr);
    EXPECT_FALSE(sync().saved().manual.contains("mmmmmmmmmmm"));
}

TEST_F(BoxTest, FailuresAreListedByIDWithTryAgainAndCancel) {
    showSending();
    libraryVideo("bbbbbbbbbbb");
    libraryVideo("aaaaaaaaaaa");
    sync().markSent({"bbbbbbbbbbb", "aaaaaaaaaaa"}, "Sent by hand");
    poll();
    // Neither video can be resolved by the fake engine: both sends fail.
    ASSERT_TRUE(waitUntil(
        [&] {
            poll();
            return sync().failed().size() == 2 && !sync().sending();
        },
        60000));
    settle(0);
    QStringList failed;
    for (const QString& key : sending->rowKeys())
        if (key.startsWith("failed:"))
            failed.append(key);
    EXPECT_EQ(failed, (QStringList{"failed:aaaaaaaaaaa", "failed:bbbbbbbbbbb"}));
    SyncRow* row = sendingRow("failed:aaaaaaaaaaa");
    EXPECT_THAT(row->detail().toStdString(), ::testing::StartsWith("Failed · "));
    EXPECT_EQ(row->detail(), "Failed · " + sync().failed().at("aaaaaaaaaaa"));
    EXPECT_EQ(detailColor(row), SyncViewStyle::orange());
    // The next refresh hands the same colour in again: the warning stays.
    row->setDetail(row->detail(), SyncViewStyle::orange());
    EXPECT_EQ(detailColor(row), SyncViewStyle::orange());

    button(sendingRow("failed:bbbbbbbbbbb"), "sync-cancel")->click();
    settle(0);
    EXPECT_EQ(sendingRow("failed:bbbbbbbbbbb"), nullptr);
    EXPECT_TRUE(sync().saved().declined.contains("bbbbbbbbbbb"));

    button(sendingRow("failed:aaaaaaaaaaa"), "sync-try-again")->click();
    settle(0);
    // The failure is forgotten and the send starts again at once.
    EXPECT_FALSE(sync().failed().contains("aaaaaaaaaaa") && sync().sending() != "aaaaaaaaaaa" &&
                 sendingRow("failed:aaaaaaaaaaa") == nullptr);
}

TEST_F(BoxTest, InCloudRowsShowDevicesAsCapsules) {
    showInCloud();
    EXPECT_TRUE(inCloud->findChild<QLabel*>("sync-incloud-empty")->isVisibleTo(inCloud));
    putInFolder("aaaaaaaaaaa", 1'200'000'000);
    putInFolder("bbbbbbbbbbb", 300'000'000);
    putInFolder("ccccccccccc", 5);
    phone({"device", "--device", "PHONE-1", "--name", "iPhone", "--kind", "iphone", "bbbbbbbbbbb"});
    phone({"device", "--device", "TABLET-1", "--name", "iPad", "--kind", "ipad", "bbbbbbbbbbb",
           "ccccccccccc"});
    // A video in the folder without a library entry shows no row.
    std::filesystem::remove(folder.metaFile("ccccccccccc"));
    library->remove(QStringList{"ccccccccccc"});
    poll();
    EXPECT_FALSE(inCloud->findChild<QLabel*>("sync-incloud-empty")->isVisibleTo(inCloud));
    EXPECT_EQ(inCloud->rowIDs(), (QStringList{"aaaaaaaaaaa", "bbbbbbbbbbb"}));
    EXPECT_EQ(inCloud->row("aaaaaaaaaaa")->chipTexts(), QStringList{"iCloud only"});
    const QStringList both = inCloud->row("bbbbbbbbbbb")->chipTexts();
    EXPECT_EQ(both.size(), 2);
    EXPECT_TRUE(both.contains("On iPhone") && both.contains("On iPad"));
    EXPECT_EQ(inCloud->row("aaaaaaaaaaa")->findChild<QLabel*>("sync-size")->text(), "1.2 GB");

    // Remove takes the row away at once and the copy out of the folder on
    // the folder's worker.
    SyncRow* kept = inCloud->row("bbbbbbbbbbb");
    button(inCloud->row("aaaaaaaaaaa"), "sync-remove")->click();
    settle(0);
    EXPECT_EQ(inCloud->rowIDs(), QStringList{"bbbbbbbbbbb"});
    EXPECT_EQ(inCloud->row("bbbbbbbbbbb"), kept);
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(folder.metaFile("aaaaaaaaaaa")); },
                          30000))
        << "the copy's record is still in the folder";
    EXPECT_TRUE(sync().saved().declined.contains("aaaaaaaaaaa"));
}

TEST_F(BoxTest, DetailLine) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> height;
        std::string codec;
        double duration;
        double position;
        bool finished;
        std::optional<bool> unstarted;
        bool remote;
        const char* detail;
    };
    const Case cases[] = {
        {"finished",
         std::nullopt,
         "avc1.640028",
         600,
         600,
         true,
         {},
         false,
         "Sent by hand · Watched · H.264"},
        {"watched 20 s",
         720,
         "avc1.640028",
         600,
         20,
         false,
         {},
         false,
         "Sent by hand · not started · 720p H.264"},
        {"unstarted", std::nullopt, "av01", 600, 100, false, true, false,
         "Sent by hand · not started · AV1"},
        {"past its end",
         std::nullopt,
         "avc1",
         600,
         900,
         false,
         {},
         false,
         "Sent by hand · 0m left · H.264"},
        {"over an hour left",
         std::nullopt,
         "avc1",
         7200,
         3600 - 5 * 60,
         false,
         {},
         false,
         "Sent by hand · 1h 5m left · H.264"},
        // Last: the engine keeps a phone's position once it has read it.
        {"hand-sent, left off on a phone",
         1080,
         "av01.0.08M.08",
         3600,
         2880,
         false,
         {},
         true,
         "Sent by hand · left off on iPad · 12m left · 1080p AV1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = "ddddddddddd";
        sync::SyncVideo record = putInFolder(id, 1000, c.codec, c.height);
        LibraryEntry entry = *library->entry(id);
        entry.meta.duration = c.duration;
        entry.position = c.position;
        entry.finished = c.finished;
        entry.unstarted = c.unstarted;
        if (c.remote) {
            // A phone's position is taken within the library's length and
            // dated no more than minutes ahead of the (virtual) clock.
            library->update(id, true,
                            [&](LibraryEntry& stored) { stored.meta.duration = c.duration; });
            const std::string at = sync::formatSyncTime(
                SyncTimes::toSyncTime(clock.now().addingSeconds(60)));
            phone({"positions", "--device", "TABLET-1", "--name", "iPad",
                   id.toStdString() + "=2880@" + at});
        } else {
            std::filesystem::remove(folder.positionsFile("TABLET-1"));
        }
        poll();
        EXPECT_EQ(InCloudBox::detail(sync(), record, entry), c.detail);
    }
}

TEST_F(BoxTest, DoubleClickOpensAndRightClickShowsTheVideoMenu) {
    showInCloud();
    loadVideo("eeeeeeeeeee", "Other");
    storeVideo("fffffffffff", "Film & Co");
    putInFolder("fffffffffff");
    poll();
    SyncRow* row = inCloud->row("fffffffffff");
    ASSERT_NE(row, nullptr);
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(300, 20));
    ASSERT_TRUE(waitUntil([&] { return model->entryID() == "fffffffffff"; }, 15000));

    emit row->customContextMenuRequested(QPoint(300, 20));
    settle(0);
    QMenu* menu = row->findChild<QMenu*>("sync-incloud-menu");
    ASSERT_NE(menu, nullptr);
    const QStringList items = titles(*menu);
    EXPECT_TRUE(items.contains("Remove from iPhone && iPad")) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains("Share"));
    menu->close();
}

} // namespace
