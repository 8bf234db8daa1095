// The engine's identity, its local state file and the steps of a poll that
// read the folder: what is listed, what is cleaned up, what stays untouched.
#include "Platform/Json/Json.h"
#include "SyncFixture.h"

#include <QSignalSpy>

namespace orvane {
namespace {

using ::testing::ElementsAre;

class SyncStateTest : public SyncTest {
protected:
    QByteArray readState() const {
        QFile file(engine->savedPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(SyncStateTest, DeviceIDIsMadeOnceAndKept) {
    const QString first = make().deviceID();
    EXPECT_TRUE(first.startsWith("mac-"));
    EXPECT_EQ(first.size(), 12);
    EXPECT_EQ(first, first.toLower());
    EXPECT_EQ(defaults.get<QString>(Sync::deviceIDKey, {}), first);
    EXPECT_EQ(make().deviceID(), first);

    // An id that could not name a file is made anew.
    defaults.set<QString>(Sync::deviceIDKey, "../evil");
    const QString fresh = make().deviceID();
    EXPECT_NE(fresh, "../evil");
    EXPECT_TRUE(fresh.startsWith("mac-"));
    EXPECT_FALSE(engine->deviceName().isEmpty());
}

TEST_F(SyncStateTest, StateFileIsCompactInOrderAndReadBack) {
    Sync& sync = make();
    EXPECT_EQ(sync.savedPath(), library->folder() + "/sync.json");
    video("aaaaaaaaaaa");
    sync.markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    // Keyed by the sync folder, so another folder chosen later has its own.
    EXPECT_EQ(sync.savedKey().toStdString(), root.string());
    EXPECT_EQ(readState().toStdString(),
              "{\"" + root.string() +
                  R"(":{"rules":{"upNextCount":3,"collections":[],"removeFinished":true,)"
                  R"("limitGB":15.0,"acceptLinks":true},"manual":["aaaaaaaaaaa"],"reasons":)"
                  R"({"aaaaaaaaaaa":"Sent by hand"},"declined":[],"requests":{}}})");
    EXPECT_EQ(make().saved().manual, QStringList{"aaaaaaaaaaa"});

    // Another folder's state is kept beside it.
    const sync::SyncFolder other(temp.path().toStdString() + "/Other");
    SyncSetup setup;
    setup.clock = &clock;
    setup.defaults = &defaults;
    setup.engine = resolver.get();
    {
        Sync elsewhere(*library, *downloads, other, setup);
        EXPECT_TRUE(elsewhere.saved().manual.isEmpty());
        elsewhere.markSent({"aaaaaaaaaaa"}, "From the other folder");
        testing::pollAndWait(elsewhere);
    }
    EXPECT_EQ(make().saved().reasons.at("aaaaaaaaaaa"), "Sent by hand");
}

TEST_F(SyncStateTest, AChosenFolderIsUsedWithItsOwnStateUnlessTheVariableIsSet) {
    Sync& sync = make();
    video("aaaaaaaaaaa");
    sent("aaaaaaaaaaa");
    sync.markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    ASSERT_EQ(sync.videos().size(), 1u);
    const std::filesystem::path chosen = temp.path().toStdString() + "/Chosen";
    std::filesystem::create_directories(chosen);

    qputenv(sync::SyncFolder::overrideVariable, root.c_str());
    EXPECT_FALSE(sync.chooseFolder(QString::fromStdString(chosen.string())));
    qunsetenv(sync::SyncFolder::overrideVariable);
    EXPECT_EQ(sync.folder(), folder);
    EXPECT_EQ(defaults.get<QString>(Sync::chosenFolderKey, {}).toStdString(), chosen.string());

    EXPECT_TRUE(sync.chooseFolder(QString::fromStdString(chosen.string())));
    EXPECT_EQ(sync.folder().root(), chosen / "");
    EXPECT_TRUE(sync.videos().empty());
    EXPECT_TRUE(sync.saved().manual.isEmpty());
    poll();
    EXPECT_TRUE(sync.available());
    EXPECT_TRUE(std::filesystem::is_directory(chosen / "Meta"));
    // Back to the first folder: its state again.
    EXPECT_TRUE(sync.chooseFolder(QString::fromStdString(root.string())));
    EXPECT_EQ(sync.saved().manual, QStringList{"aaaaaaaaaaa"});
    poll();
    EXPECT_EQ(sync.videos().size(), 1u);
}

TEST_F(SyncStateTest, StateNeverLivesInTheSharedFolder) {
    // Not with the override variable, and not through a link planted where
    // an earlier version kept it: the file it points at stays as it was.
    const std::filesystem::path precious = temp.path().toStdString() + "/precious.txt";
    writeFile(precious, "the user's own file");
    std::filesystem::create_symlink(precious, root / ".mac-state.json");
    qputenv(sync::SyncFolder::overrideVariable, root.c_str());
    Sync& sync = make();
    qunsetenv(sync::SyncFolder::overrideVariable);
    EXPECT_EQ(sync.savedPath(), library->folder() + "/sync.json");
    video("aaaaaaaaaaa");
    sync.markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    EXPECT_FALSE(exists(root / ".mac-state.json")) << "the planted link is removed";
    // Planted again while the engine runs: still never written through.
    std::filesystem::create_symlink(precious, root / ".mac-state.json");
    sync.markUnsent({"aaaaaaaaaaa"});
    sync.persist();
    poll();
    EXPECT_EQ(readText(precious), "the user's own file");
    EXPECT_TRUE(std::filesystem::is_symlink(root / ".mac-state.json"));
    EXPECT_TRUE(make().saved().declined.contains("aaaaaaaaaaa"));
}

TEST_F(SyncStateTest, AnEarlierVersionsStateInTheFolderIsTakenOverOnceClamped) {
    // As a peer may have left it while the application was not running.
    writeFile(root / ".mac-state.json",
              R"({"rules":{"upNextCount":99,"collections":["nope"],"removeFinished":false,)"
              R"("limitGB":1e300,"acceptLinks":true},"manual":["aaaaaaaaaaa","..\/x",""],)"
              R"("reasons":{"aaaaaaaaaaa":"Sent by hand"},"declined":[],)"
              R"("requests":{"not-a-uuid":["aaaaaaaaaaa"]}})");
    Sync& sync = make();
    EXPECT_TRUE(sync.saved().manual.isEmpty()) << "read at the first poll, not at start";
    poll();
    EXPECT_EQ(sync.saved().rules.upNextCount, 10);
    EXPECT_EQ(sync.saved().rules.limitGB, 9e9);
    EXPECT_TRUE(sync.saved().rules.collections.empty());
    EXPECT_FALSE(sync.saved().rules.removeFinished);
    EXPECT_EQ(sync.saved().manual, QStringList{"aaaaaaaaaaa"});
    EXPECT_TRUE(sync.saved().requests.empty());
    EXPECT_FALSE(exists(root / ".mac-state.json"));
    EXPECT_EQ(make().saved().manual, QStringList{"aaaaaaaaaaa"});

    // Once the state is here, a file put there again is removed unread.
    writeFile(root / ".mac-state.json",
              R"({"rules":{"upNextCount":1,"collections":[],"removeFinished":true,)"
              R"("limitGB":1,"acceptLinks":true},"manual":[],"reasons":{},"declined":[],)"
              R"("requests":{}})");
    make();
    poll();
    EXPECT_EQ(engine->saved().rules.upNextCount, 10);
    EXPECT_FALSE(exists(root / ".mac-state.json"));
}

TEST_F(SyncStateTest, MissingKeysTakeTheirDefaultsAndBadFilesGoAside) {
    struct Case {
        const char* text;
        QStringList manual;
        std::int64_t upNextCount;
        bool keptAside;
    };
    const Case cases[] = {
        {R"({"manual":["x"]})", {"x"}, 3, false},
        {R"({"rules":{"upNextCount":5},"manual":[],"declined":[]})", {}, 5, false},
        {R"({"rules":{},"manual":"x"})", {}, 3, true},
        {"not json", {}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const QFileInfo& info : QDir(library->folder()).entryInfoList({"sync.json*"}))
            QFile::remove(info.filePath());
        QFile file(library->folder() + "/sync.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        const Sync& sync = make();
        EXPECT_EQ(sync.saved().manual, c.manual);
        EXPECT_EQ(sync.saved().rules.upNextCount, c.upNextCount);
        EXPECT_TRUE(sync.saved().rules.acceptLinks);
        EXPECT_EQ(QDir(library->folder()).entryList({"sync.json.bad-*"}).size(),
                  c.keptAside ? 1 : 0);
    }
}

TEST_F(SyncStateTest, MissingFolderIsLeftAloneUntilItReturns) {
    Sync& sync = make();
    video("aaaaaaaaaaa");
    sent("aaaaaaaaaaa");
    sync.markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    EXPECT_TRUE(sync.available());
    EXPECT_THAT(sentIDs(), ElementsAre("aaaaaaaaaaa"));

    std::filesystem::rename(root, root.string() + "-away");
    QSignalSpy videos(&sync, &Sync::videosChanged);
    poll();
    EXPECT_FALSE(sync.available());
    EXPECT_FALSE(exists(root));
    EXPECT_THAT(sentIDs(), ElementsAre("aaaaaaaaaaa"));
    EXPECT_EQ(videos.count(), 0);

    std::filesystem::rename(root.string() + "-away", root);
    poll();
    EXPECT_TRUE(sync.available());
    for (const char* area : {"Videos", "Meta", "Positions", "Devices", "Requests", "Status"})
        EXPECT_TRUE(std::filesystem::is_directory(root / area)) << area;
}

TEST_F(SyncStateTest, PlaceholdersCountOrphansGoOwnDeviceIsNotListed) {
    Sync& sync = make();
    video("placeholder");
    video("wantedgone0");
    sync.markSent({"placeholder", "wantedgone0"}, "Sent by hand");
    sent("placeholder", 10, 0, true);
    const auto wantedGone = sent("wantedgone0");
    const auto orphan = sent("orphan00000");
    std::filesystem::remove(folder.video(wantedGone.file));
    std::filesystem::remove(folder.video(orphan.file));
    writeFile(folder.thumbnail("orphan00000"), "jpg");

    sync::SyncDevice phone{"phone-1", "Phone", sync::SyncDevice::Kind::iphone, {}, {}, {}};
    sync::SyncIO::write(phone, folder.deviceFile("phone-1"));
    // The poll starts sending the wanted video again. That send fails here
    // (there is nothing to download) and its failure takes the record with
    // it; the engine holds its answer until the folder has been looked at.
    const QString answerResolve = engineFolder.root.filePath(QStringLiteral("answer-resolve"));
    engineFolder.answer("resolve", json::Value{{"until", answerResolve.toStdString()}});
    poll();
    EXPECT_EQ(sync.sending(), QString("wantedgone0"));

    EXPECT_THAT(sentIDs(), ElementsAre("placeholder"));
    EXPECT_TRUE(sync.isSent("placeholder"));
    EXPECT_FALSE(exists(folder.metaFile("orphan00000")));
    EXPECT_FALSE(exists(folder.thumbnail("orphan00000")));
    // Wanted, so its record waits for the send that puts the file back.
    EXPECT_TRUE(exists(folder.metaFile("wantedgone0")));
    ASSERT_EQ(sync.devices().size(), 1u);
    EXPECT_EQ(sync.devices()[0].id, "phone-1");
    EXPECT_TRUE(exists(folder.deviceFile(sync.deviceID().toStdString())));

    writeFile(answerResolve.toStdString(), "");
    EXPECT_TRUE(testing::waitUntil([&] { return !sync.sending(); }));
}

TEST_F(SyncStateTest, IdlePollsChangeNothingObserved) {
    Sync& sync = make();
    video("aaaaaaaaaaa");
    sent("aaaaaaaaaaa");
    sync.markSent({"aaaaaaaaaaa"}, "Sent by hand");
    poll();
    QSignalSpy videos(&sync, &Sync::videosChanged);
    QSignalSpy devices(&sync, &Sync::devicesChanged);
    QSignalSpy queue(&sync, &Sync::queueChanged);
    QSignalSpy available(&sync, &Sync::availableChanged);
    QSignalSpy saved(&sync, &Sync::savedChanged);
    const auto positions = std::filesystem::last_write_time(root / "Library.json");
    clock.advance(std::chrono::seconds(8));
    poll();
    poll();
    EXPECT_EQ(videos.count() + devices.count() + queue.count() + available.count() + saved.count(),
              0);
    EXPECT_EQ(std::filesystem::last_write_time(root / "Library.json"), positions);
}

TEST_F(SyncStateTest, StartRunsOneLoopThatPollsEveryFourSeconds) {
    Sync& sync = make();
    int polls = 0;
    QObject::connect(&sync, &Sync::availableChanged, [&] { ++polls; });
    const std::size_t others = clock.sleeperCount(); // the download manager's
    sync.start();
    sync.start();
    ASSERT_TRUE(testing::waitUntil([&] { return sync.available(); }));
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(clock.sleeperCount(), others + 1);
    std::filesystem::rename(root, root.string() + "-away");
    clock.advance(std::chrono::seconds(4));
    ASSERT_TRUE(testing::waitUntil([&] { return !sync.available(); }));
    std::filesystem::rename(root.string() + "-away", root);
    clock.advance(std::chrono::seconds(4));
    ASSERT_TRUE(testing::waitUntil([&] { return sync.available(); }));
    EXPECT_EQ(polls, 3);
}

// Waits for one poll and counts that it came back.
QCoro::Task<> countPollEnd(Sync& sync, int& ends) {
    auto polling = sync.pollNow();
    co_await std::move(polling);
    ++ends;
}

TEST_F(SyncStateTest, AWaiterOnAPollComesBackOnceWhenPollsEndBackToBack) {
    Sync& sync = make();
    // Polls whose folder work is done before they are awaited end one after
    // the other before the event loop runs again; a listener that reports
    // the first end again at once makes that happen every time.
    bool reportedAgain = false;
    QObject::connect(&sync, &Sync::pollDone, &sync, [&] {
        if (!std::exchange(reportedAgain, true))
            emit sync.pollDone();
    });
    int ends = 0;
    {
        // Nobody holds the task: its frame goes as soon as it has ended, so
        // a second resume would run freed memory.
        auto waiting = countPollEnd(sync, ends);
    }
    ASSERT_TRUE(testing::waitUntil([&] { return ends > 0; }));
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    EXPECT_TRUE(reportedAgain);
    EXPECT_EQ(ends, 1);
}

TEST_F(SyncStateTest, UnreadableLibraryOrStateRemovesNothing) {
    {
        Sync& sync = make();
        video("aaaaaaaaaaa");
        sync.markSent({"aaaaaaaaaaa"}, "Sent by hand");
    }
    engine.reset();
    sent("aaaaaaaaaaa");
    const auto orphan = sent("orphan00000");
    std::filesystem::remove(folder.video(orphan.file));
    QFile state(library->folder() + "/sync.json");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("{broken");
    state.close();
    Sync& sync = make();
    poll();
    // Without its state the engine does not know what was sent by hand:
    // nothing leaves the folder.
    EXPECT_TRUE(exists(folder.metaFile("aaaaaaaaaaa")));
    EXPECT_TRUE(
        exists(folder.video(sync::SyncFolder::filename("Title aaaaaaaaaaa", "aaaaaaaaaaa"))));
    EXPECT_TRUE(exists(folder.metaFile("orphan00000")));
    // Taking back still works.
    sync.markUnsent({"aaaaaaaaaaa"});
    poll();
    EXPECT_FALSE(exists(folder.metaFile("aaaaaaaaaaa")));
}

TEST_F(SyncStateTest, RecordsNeverLeadOutOfTheFolder) {
    Sync& sync = make();
    folder.create();
    const std::filesystem::path outside = temp.path().toStdString() + "/outside";
    std::filesystem::create_directories(outside);
    writeFile(outside / "keep.mp4", "precious");
    // A record whose file name climbs out of the area is not a record.
    writeFile(folder.meta() / "evil.json",
              R"({"added":"2024-01-01T00:00:00.000Z","bytes":1,"chapters":[],"channel":"c",)"
              R"("codec":"avc1","duration":1,"file":"..\/..\/outside\/keep.mp4","id":"evil",)"
              R"("reason":"r","title":"t"})");
    // An area replaced by a link to elsewhere is not followed.
    video("aaaaaaaaaaa");
    sync.markSent({"aaaaaaaaaaa"}, "Sent by hand");
    sync::SyncVideo record;
    record.id = "aaaaaaaaaaa";
    record.file = "keep.mp4";
    sync::SyncIO::write(record, folder.metaFile("aaaaaaaaaaa"));
    std::filesystem::remove_all(folder.videos());
    std::filesystem::create_directory_symlink(outside, folder.videos());
    poll();
    EXPECT_TRUE(sync.videos().empty());
    EXPECT_FALSE(sync.present("keep.mp4"));
    EXPECT_FALSE(sync.file("aaaaaaaaaaa"));
    sync.markUnsent({"aaaaaaaaaaa"});
    poll();
    EXPECT_TRUE(exists(outside / "keep.mp4"));
    EXPECT_TRUE(exists(folder.metaFile("evil")));
}

} // namespace
} // namespace orvane
