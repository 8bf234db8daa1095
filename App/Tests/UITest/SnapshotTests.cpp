// The end of a UI test run on a real library: what the run added goes, Up
// Next and the rules come back, and the run's video is back in exactly the
// collections (and at the places) it held before, which "left as found"
// also compares.
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "UITest/LibrarySnapshot.h"
#include "UITestSupport.h"

#include <QTemporaryDir>

namespace orvane::UITest::testing {
namespace {

class SnapshotTest : public ::testing::Test {
protected:
    SnapshotTest() {
        application();
        library = std::make_unique<Library>(folder.path(), clock);
    }
    void store(const QString& id) {
        LibraryEntry entry;
        entry.id = id;
        entry.meta.id = id;
        entry.meta.title = QStringLiteral("Video ") + id;
        library->upsert(entry);
    }
    void seed() {
        store(QStringLiteral("fixture"));
        store(QStringLiteral("other"));
        kept = library->createCollection(QStringLiteral("Kept"));
        library->addToCollection({QStringLiteral("fixture")}, kept);
        library->addToCollection({QStringLiteral("other")}, kept); // newest first: other, fixture
        library->addToCollection({QStringLiteral("fixture")}, Library::watchLaterID());
        library->addToEnd({QStringLiteral("other")});
    }
    // What the stations leave: the fixture out of both collections, a new
    // collection and videos, Up Next and a rule changed.
    void runChanges() {
        library->removeFromCollection({QStringLiteral("fixture")}, Library::watchLaterID());
        library->removeFromCollection({QStringLiteral("fixture")}, kept);
        const QUuid made = library->createCollection(QStringLiteral("UI test"));
        store(QStringLiteral("added"));
        library->addToCollection({QStringLiteral("added"), QStringLiteral("fixture")}, made);
        library->addToEnd({QStringLiteral("added"), QStringLiteral("fixture")});
        Organization org = library->org();
        org.rules.removeFinished = !org.rules.removeFinished;
        org.rules.upNextCount = 3;
        library->setOrg(org);
        library->saveOrganize();
    }

    QTemporaryDir folder;
    VirtualClock clock;
    std::unique_ptr<Library> library;
    QUuid kept;
};

TEST_F(SnapshotTest, RestorePutsEverythingBackAndNothingDiffers) {
    seed();
    const LibrarySnapshot snapshot = LibrarySnapshot::take(*library);
    const std::vector<VideoCollection> before = library->org().collections;
    runChanges();
    EXPECT_EQ(snapshot.differences(*library, QStringLiteral("fixture")),
              (QStringList{QStringLiteral("offline rules"), QStringLiteral("Up Next"),
                           QStringLiteral("the video in Watch Later"),
                           QStringLiteral("the video in Kept"), QStringLiteral("collections"),
                           QStringLiteral("videos")}));

    snapshot.restore(*library, QStringLiteral("fixture"));
    EXPECT_TRUE(snapshot.differences(*library, QStringLiteral("fixture")).isEmpty());
    EXPECT_EQ(library->org().collections, before);
    EXPECT_EQ(library->org().upNext, QStringList{QStringLiteral("other")});
    EXPECT_FALSE(library->contains(QStringLiteral("added")));

    // Saved as well: a fresh read of the files gives the restored record.
    const std::optional<Organization> stored = library->roundTrip();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->collections, before);
}

TEST_F(SnapshotTest, OnlyTheVideoLeftOutOfWatchLaterIsADifference) {
    seed();
    const LibrarySnapshot snapshot = LibrarySnapshot::take(*library);
    library->removeFromCollection({QStringLiteral("fixture")}, Library::watchLaterID());
    EXPECT_EQ(snapshot.differences(*library, QStringLiteral("fixture")),
              QStringList{QStringLiteral("the video in Watch Later")});
    // A video added to a collection that did not hold it counts too.
    library->addToCollection({QStringLiteral("other")}, Library::watchLaterID());
    EXPECT_EQ(snapshot.differences(*library, QStringLiteral("other")),
              QStringList{QStringLiteral("the video in Watch Later")});
}

TEST_F(SnapshotTest, AVideoTheRunBroughtInLeavesAgain) {
    store(QStringLiteral("other"));
    const LibrarySnapshot snapshot = LibrarySnapshot::take(*library);
    store(QStringLiteral("fixture"));
    library->addToCollection({QStringLiteral("fixture")}, Library::watchLaterID());
    library->addToEnd({QStringLiteral("fixture")});

    snapshot.restore(*library, QStringLiteral("fixture"));
    EXPECT_FALSE(library->contains(QStringLiteral("fixture")));
    EXPECT_TRUE(library->watchLater().videos.isEmpty());
    EXPECT_TRUE(library->org().upNext.isEmpty());
    EXPECT_TRUE(snapshot.differences(*library, QStringLiteral("fixture")).isEmpty());
}

} // namespace
} // namespace orvane::UITest::testing
