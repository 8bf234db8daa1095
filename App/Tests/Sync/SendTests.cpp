// Sending a video end to end: another site's video with an H.264 download
// on this desktop, copied by the real download manager into staging, given
// a thumbnail from the loopback server and moved into the Videos area.
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "SyncFixture.h"

#include <QSignalSpy>
#include <unistd.h>

namespace orvane {
namespace {

class SyncSendTest : public SyncTest {
protected:
    static constexpr const char* id = "generic.other";

    void SetUp() override {
        make();
        VideoMeta meta;
        meta.id = id;
        meta.title = "Other: film";
        meta.channel = "Studio Nine";
        meta.duration = 4;
        meta.page = "https://example.com/other";
        meta.thumbnail = QString::fromStdString(server.url("/thumbs/other.jpg"));
        meta.chapters = {Chapter{0, 2, "Start"}, Chapter{2, 4, "End"}};
        library->upsert(LibraryEntry::create(id, meta, clock.now()));
        local = Downloads::folder() + "/downloaded.mp4";
        QDir().mkpath(Downloads::folder());
        QFile::remove(local);
        ASSERT_TRUE(QFile::copy(
            QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string()),
            local));
        library->update(id, true, [&](LibraryEntry& entry) {
            entry.download = DownloadInfo{local, Downloads::Quality::compatible,
                                          QFileInfo(local).size(), clock.now()};
        });
        server.addRoute({.path = "/thumbs/other.jpg", .body = std::string(2001, 'j')});
    }

    std::string file() const { return sync::SyncFolder::filename("Other: film", id); }
    void sendAndWait() {
        engine->markSent({id}, "Sent by hand");
        poll();
        // A quick copy may be over by the end of the poll.
        ASSERT_TRUE(testing::waitUntil([&] { return !engine->sending(); }, 60000));
        poll();
    }
    QStringList staged() const {
        return QDir(Downloads::folder() + "/" + Sync::stagingFolderName)
            .entryList(QDir::Files | QDir::Hidden);
    }

    fixtures::FixtureServer server;
    QString local;
};

TEST_F(SyncSendTest, SendsEndToEnd) {
    QSignalSpy sending(engine.get(), &Sync::sendingChanged);
    sendAndWait();
    EXPECT_TRUE(engine->failed().empty());
    EXPECT_EQ(sending.count(), 2);
    ASSERT_TRUE(exists(folder.video(file())));
    EXPECT_EQ(std::filesystem::file_size(folder.video(file())), QFileInfo(local).size());
    EXPECT_EQ(std::filesystem::file_size(folder.thumbnail(id)), 2001u);
    const auto record = *sync::SyncIO::read<sync::SyncVideo>(folder.metaFile(id));
    EXPECT_EQ(record.title, "Other: film");
    EXPECT_EQ(record.channel, "Studio Nine");
    EXPECT_EQ(record.file, file());
    EXPECT_EQ(record.codec, "avc1");
    EXPECT_EQ(record.bytes, QFileInfo(local).size());
    EXPECT_EQ(record.reason, "Sent by hand");
    EXPECT_EQ(record.page, "https://example.com/other");
    ASSERT_EQ(record.chapters.size(), 2u);
    EXPECT_EQ(record.chapters[1].start, 2);
    EXPECT_EQ(record.chapters[1].title, "End");
    // The poll after the send lists it and queues nothing.
    EXPECT_TRUE(engine->isSent(id));
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_TRUE(staged().isEmpty());
    const QFileInfo staging(Downloads::folder() + "/" + Sync::stagingFolderName);
    EXPECT_EQ(staging.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(SyncSendTest, ThumbnailsTooSmallOrMissingAreSkipped) {
    server.clearRoutes();
    server.addRoute({.path = "/thumbs/other.jpg", .body = std::string(2000, 'j')});
    sendAndWait();
    EXPECT_TRUE(exists(folder.video(file())));
    EXPECT_FALSE(exists(folder.thumbnail(id)));
}

TEST_F(SyncSendTest, ReplacesAFileAlreadyAtTheTarget) {
    folder.create();
    writeFile(folder.video(file()), "old");
    sendAndWait();
    EXPECT_EQ(std::filesystem::file_size(folder.video(file())), QFileInfo(local).size());
}

TEST_F(SyncSendTest, MovesAcrossFileSystems) {
    if (!std::filesystem::is_directory("/dev/shm") || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir shm("/dev/shm/orvane-sync-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    Defaults::standard().set<QString>("downloadFolder", shm.path());
    ASSERT_TRUE(Downloads::folder().startsWith(shm.path()));
    sendAndWait();
    Defaults::standard().remove("downloadFolder");
    EXPECT_TRUE(engine->failed().empty());
    EXPECT_EQ(std::filesystem::file_size(folder.video(file())), QFileInfo(local).size());
    EXPECT_TRUE(QDir(shm.path() + "/" + Sync::stagingFolderName).isEmpty());
    // No temporary (and no lock file) is left behind in the area.
    for (const auto& item : std::filesystem::directory_iterator(folder.videos()))
        EXPECT_EQ(item.path().filename(), file()) << item.path();
}

TEST_F(SyncSendTest, TakingBackDuringTheCopyLeavesNothing) {
    // The thumbnail answers slowly: the send is taken back while it waits.
    server.addFault({.path = "/thumbs/other.jpg", .delaySeconds = 3});
    engine->markSent({id}, "Sent by hand");
    poll();
    ASSERT_TRUE(testing::waitUntil([&] { return !server.requests().empty(); }, 30000));
    engine->markUnsent({id});
    ASSERT_TRUE(testing::waitUntil([&] { return !engine->sending(); }, 30000));
    EXPECT_TRUE(engine->failed().empty());
    EXPECT_FALSE(exists(folder.video(file())));
    EXPECT_FALSE(exists(folder.metaFile(id)));
    EXPECT_FALSE(exists(folder.thumbnail(id)));
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(SyncSendTest, FailedResendKeepsTheEarlierCopyAndItsFiles) {
    sendAndWait();
    // The record becomes unreadable, so the video is queued again; this time
    // the copy fails (no download here, and the site cannot be reached).
    sync::SyncIO::writeBytes("damaged", folder.metaFile(id));
    QFile::remove(local);
    poll();
    ASSERT_TRUE(testing::waitUntil([&] { return !engine->sending(); }, 60000));
    ASSERT_TRUE(engine->failed().contains(id));
    EXPECT_TRUE(exists(folder.video(file())));
    EXPECT_TRUE(exists(folder.thumbnail(id)));
    EXPECT_EQ(sync::SyncIO::readBytes(folder.metaFile(id)), "damaged");
    EXPECT_TRUE(staged().isEmpty());
}

} // namespace
} // namespace orvane
