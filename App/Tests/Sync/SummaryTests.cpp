// Positions both ways, the library summary, the device record and the
// files the share menu hands out.
#include "Resolver/ResolverError.h"
#include "SyncFixture.h"

#include <QSignalSpy>

namespace orvane {
namespace {

using ::testing::ElementsAre;

// Checks what a poll exchanges with the folder apart from the videos themselves, and what the
// engine answers about single files. Each test arranges library entries and records in the sync
// folder, runs a poll, then reads the result back from the library, the engine or the written
// files. SetUp builds the engine, so tests and helpers can dereference it at once. Times are taken
// from the virtual clock, so the limits of a second and a minute can be tested exactly.
class SyncSummaryTest : public SyncTest {
protected:
    void SetUp() override { make(); }

    // The phone's positions file with one item.
    void phone(const std::string& device, const QString& id, double position, bool finished,
               Date at, const std::string& name = "Phone") {
        sync::SyncPositions file;
        file.device = device;
        file.name = name;
        file.updated = SyncTimes::toSyncTime(at);
        file.items[id.toStdString()] = {position, finished, SyncTimes::toSyncTime(at)};
        // A test may call this before its first poll, so the folder's areas are made here rather
        // than left to the engine.
        folder.create();
        sync::SyncIO::write(file, folder.positionsFile(device));
    }
    // Sets the local time that a phone's time is compared with; the position alone would not show
    // which side is newer.
    void watched(const QString& id, double position) {
        library->update(id, true, [&](LibraryEntry& entry) {
            entry.position = position;
            entry.lastWatched = clock.now();
        });
    }
    // Call it only after a poll has written this device's positions file, as the result is
    // dereferenced directly.
    sync::SyncPositions mine() const {
        return *sync::SyncIO::read<sync::SyncPositions>(
            folder.positionsFile(engine->deviceID().toStdString()));
    }
};

TEST_F(SyncSummaryTest, PhonePositionsAreTakenOverOnlyWhenNewAndDifferent) {
    struct Case {
        const char* name;
        double position;
        bool finished;
        // Seconds from the local lastWatched to the phone's time; the clock stands still between
        // the two.
        double laterBy;
        bool playing;
        bool taken;
    };
    // The local side is always at 100 s and unfinished. A move to 100.5 is too small to count, yet
    // the same place with the finished flag changed is taken, so either difference is enough. A
    // newer time is needed as well, and a video playing here keeps its own position.
    const Case cases[] = {
        {"moved 30 s, a minute later", 130, false, 60, false, true},
        {"moved 0.5 s", 100.5, false, 60, false, false},
        {"less than a second later", 130, false, 0.5, false, false},
        {"finished at the same place", 100, true, 60, false, true},
        {"playing here", 130, false, 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = "aaaaaaaaaaa";
        // Position and finished state from the round before would otherwise carry over into this
        // one.
        library->remove(id);
        video(id);
        watched(id, 100);
        engine->setIsPlaying([&](const QString& playing) { return c.playing && playing == id; });
        phone("phone-1", id, c.position, c.finished, clock.now().addingSeconds(c.laterBy));
        poll();
        const LibraryEntry entry = *library->entry(id);
        EXPECT_EQ(entry.position, c.taken ? c.position : 100);
        EXPECT_EQ(entry.finished, c.taken && c.finished);
        // The engine remembers a remote position only when it was taken over, not whenever one was
        // read.
        EXPECT_EQ(engine->remote().contains(id), c.taken);
        if (c.taken && c.finished) {
            EXPECT_TRUE(entry.finishedAt.has_value());
        }
        // Ends the old engine before the next is built; make() alone would build the new one while
        // the old still lives. The new engine starts with no remote positions from this round.
        engine = nullptr;
        make();
    }
}

TEST_F(SyncSummaryTest, LaterPhoneWinsAndEqualTimesGoToTheFirstFile) {
    video("aaaaaaaaaaa");
    watched("aaaaaaaaaaa", 10);
    const Date at = clock.now().addingSeconds(60);
    // Both files carry the same time, so only the order of the files can decide: phone-a gives 200
    // and phone-b's 300 is passed over.
    phone("phone-a", "aaaaaaaaaaa", 200, false, at, "First");
    phone("phone-b", "aaaaaaaaaaa", 300, false, at, "Second");
    poll();
    EXPECT_EQ(library->entry("aaaaaaaaaaa")->position, 200);
    EXPECT_EQ(engine->remote().at("aaaaaaaaaaa").deviceName, "First");
    // Now 120 s after the local watch against phone-a's 60 s, so the later time wins over file
    // order.
    phone("phone-b", "aaaaaaaaaaa", 400, false, at.addingSeconds(60), "Second");
    poll();
    EXPECT_EQ(library->entry("aaaaaaaaaaa")->position, 400);
}

TEST_F(SyncSummaryTest, DesktopPositionsOfTheVideosInTheFolder) {
    video("played00000");
    video("neverplayed");
    video("finished000", 600, true, hour);
    video("notinfolder");
    watched("played00000", 12.25);
    watched("notinfolder", 50);
    // Position 0 would look unplayed; the finished flag alone must keep this video in the file.
    library->update("finished000", true, [](LibraryEntry& e) { e.position = 0; });
    engine->markSent({"played00000", "neverplayed", "finished000"}, "Sent by hand");
    for (const char* id : {"played00000", "neverplayed", "finished000"})
        sent(id);
    poll();
    const sync::SyncPositions file = mine();
    EXPECT_EQ(file.device, engine->deviceID().toStdString());
    // Two of four: neverplayed is in the folder but has nothing to report, and notinfolder was
    // watched but never sent.
    ASSERT_EQ(file.items.size(), 2u);
    // Positions are written to a tenth of a second: 12.25 becomes 12.3.
    EXPECT_EQ(file.items.at("played00000").position, 12.3);
    EXPECT_TRUE(file.items.at("finished000").finished);
    EXPECT_EQ(file.updated,
              std::max(file.items.at("played00000").at, file.items.at("finished000").at));

    // 12.34 also rounds to 12.3, so the written position stays the same.
    watched("played00000", 12.34);
    poll();
    EXPECT_EQ(mine().items.at("played00000").position, 12.3);
}

TEST_F(SyncSummaryTest, NoVideosMeanNoItemsAndTheDistantPast) {
    poll();
    EXPECT_TRUE(mine().items.empty());
    // With no items there is no latest time to take, so a fixed value stands in for it and not the
    // current time.
    EXPECT_EQ(mine().updated, sync::distantPast);
}

TEST_F(SyncSummaryTest, LibrarySummaryIsWrittenOnlyWhenItChanges) {
    video("aaaaaaaaaaa");
    video("bbbbbbbbbbb");
    const QUuid films = collection("Films", {"bbbbbbbbbbb"});
    upNext({"aaaaaaaaaaa"});
    poll();
    const auto first = *sync::SyncIO::read<sync::SyncLibrary>(folder.library());
    EXPECT_THAT(first.upNext, ElementsAre("aaaaaaaaaaa"));
    ASSERT_EQ(first.collections.size(), 2u); // Watch Later and Films
    EXPECT_EQ(first.collections[1].id, json::uuidText(films).toStdString());
    EXPECT_EQ(first.collections[1].name, "Films");
    EXPECT_THAT(first.collections[1].videos, ElementsAre("bbbbbbbbbbb"));
    EXPECT_EQ(first.mac, engine->deviceName().toStdString());

    // Moves the time on, so that a needless rewrite would show up as a later updated value.
    clock.advance(std::chrono::minutes(5));
    poll();
    EXPECT_EQ(sync::SyncIO::read<sync::SyncLibrary>(folder.library())->updated, first.updated);

    // The same two kinds of content remain; a longer and reordered queue is enough to count as a
    // change.
    upNext({"bbbbbbbbbbb", "aaaaaaaaaaa"});
    poll();
    const auto second = *sync::SyncIO::read<sync::SyncLibrary>(folder.library());
    EXPECT_THAT(second.upNext, ElementsAre("bbbbbbbbbbb", "aaaaaaaaaaa"));
    EXPECT_GT(second.updated, first.updated);
}

TEST_F(SyncSummaryTest, FailedWritesAreTriedAgain) {
    folder.create();
    // A directory where the summary and the device record belong: writes fail.
    std::filesystem::create_directory(folder.library());
    const auto device = folder.deviceFile(engine->deviceID().toStdString());
    std::filesystem::create_directory(device);
    poll();
    // Neither the library nor the clock changes between the two polls. The files can appear only
    // if the failed writes were not remembered as done, since unchanged content is otherwise not
    // written again.
    std::filesystem::remove(folder.library());
    std::filesystem::remove(device);
    poll();
    EXPECT_TRUE(sync::SyncIO::read<sync::SyncLibrary>(folder.library()).has_value());
    EXPECT_TRUE(sync::SyncIO::read<sync::SyncDevice>(device).has_value());
}

TEST_F(SyncSummaryTest, DeviceRecordFollowsTheFolderAndRefreshesEveryMinute) {
    video("bbbbbbbbbbb");
    video("aaaaaaaaaaa");
    engine->markSent({"bbbbbbbbbbb", "aaaaaaaaaaa"}, "Sent by hand");
    // Both videos are marked, but only this one has a copy in the folder; the device record must
    // list what is there, not what is wanted.
    sent("bbbbbbbbbbb");
    poll();
    const auto path = folder.deviceFile(engine->deviceID().toStdString());
    const auto first = *sync::SyncIO::read<sync::SyncDevice>(path);
    EXPECT_EQ(first.kind, sync::SyncDevice::Kind::mac);
    EXPECT_THAT(first.downloaded, ElementsAre("bbbbbbbbbbb"));
    EXPECT_FALSE(first.freeBytes);

    sent("aaaaaaaaaaa");
    poll();
    // The list is sorted by id: the copy that arrived last comes first.
    EXPECT_THAT(sync::SyncIO::read<sync::SyncDevice>(path)->downloaded,
                ElementsAre("aaaaaaaaaaa", "bbbbbbbbbbb"));
    const auto second = *sync::SyncIO::read<sync::SyncDevice>(path);
    // 59 s after the last write the record is left alone; one more second makes 60 and refreshes
    // its seen time, though nothing else has changed.
    clock.advance(std::chrono::seconds(59));
    poll();
    EXPECT_EQ(sync::SyncIO::read<sync::SyncDevice>(path)->seen, second.seen);
    clock.advance(std::chrono::seconds(1));
    poll();
    EXPECT_GT(sync::SyncIO::read<sync::SyncDevice>(path)->seen, second.seen);
}

TEST_F(SyncSummaryTest, FilesAndLinks) {
    video("aaaaaaaaaaa");
    video("placeholder");
    engine->markSent({"aaaaaaaaaaa", "placeholder"}, "Sent by hand");
    // The record says 5 bytes, which is also the length of the "video" text that the helper
    // writes.
    const auto record = sent("aaaaaaaaaaa", 5);
    // Only the iCloud placeholder exists, so there is neither a path to hand out nor a size,
    // although the video counts as sent.
    sent("placeholder", 5, 0, true);
    poll();
    EXPECT_EQ(engine->file("aaaaaaaaaaa")->toStdString(), folder.video(record.file).string());
    EXPECT_EQ(engine->fileBytes("aaaaaaaaaaa"), 5);
    EXPECT_FALSE(engine->file("placeholder"));
    EXPECT_FALSE(engine->fileBytes("placeholder"));

    // The desktop's own download comes first.
    const QString local = temp.path() + "/local.mp4";
    writeFile(local.toStdString(), "local file");
    library->update("aaaaaaaaaaa", true, [&](LibraryEntry& entry) {
        DownloadInfo info;
        info.path = local;
        info.bytes = 10;
        entry.download = info;
    });
    // No poll runs in between: the answer follows the library entry at once, even with a copy
    // still in the folder.
    EXPECT_EQ(engine->file("aaaaaaaaaaa"), local);
    EXPECT_EQ(engine->fileBytes("aaaaaaaaaaa"), 10);

    // Caught by hand because the text shown to the user is checked too, which EXPECT_THROW cannot
    // do.
    try {
        engine->iCloudLink("notsent0000");
        ADD_FAILURE() << "no error";
    } catch (const ResolverError& error) {
        EXPECT_EQ(error.errorDescription(),
                  "Send it to iPhone & iPad first; the link points at the iCloud copy.");
    }
    // This video has been sent, but the folder is a plain temporary directory, so no link can be
    // had for it.
    EXPECT_THROW(engine->iCloudLink("aaaaaaaaaaa"), std::runtime_error);
}

} // namespace
} // namespace orvane
