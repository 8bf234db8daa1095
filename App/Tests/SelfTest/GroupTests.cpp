// The offline-rule and add-videos groups on the real library, download
// manager (paused, so nothing downloads) and the fake engine: their lines in
// order and the library left as they found it.
#include "CheckLine.h"
#include "ModelFixture.h"
#include "Platform/Places/Places.h"
#include "QStringPrinter.h"
#include "SelfTest/AddVideosTest.h"
#include "SelfTest/OfflineRuleTests.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using Line = testing::CheckLine;

// What the library holds that a group may change.
struct LibraryState {
    QStringList ids;
    std::vector<VideoCollection> collections;
    QStringList upNext;
    QStringList requested;
    OfflineRules rules;
    bool operator==(const LibraryState& other) const {
        // The size comparison has to come before std::equal, which is given no end for the second
        // range and would read past a shorter one.
        return ids == other.ids && upNext == other.upNext && requested == other.requested &&
               rules == other.rules && collections.size() == other.collections.size() &&
               std::equal(collections.cbegin(), collections.cend(), other.collections.cbegin(),
                          [](const VideoCollection& a, const VideoCollection& b) {
                              // Only these three fields count; a change to any other field of a
                              // collection goes unnoticed here.
                              return a.id == b.id && a.name == b.name && a.videos == b.videos;
                          });
    }
};

class GroupTest : public testing::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        makeModel();
    }

    // The callback holds this fixture's pointer and appends to lines in the order the group
    // reports, so a test can compare order as well as content.
    SelfTest::Check recorder() {
        return [this](const QString& name, bool pass, const QString& detail) {
            lines.push_back({name, pass, detail});
        };
    }

    LibraryState state() const {
        QStringList ids = library->entries().keys();
        // Sorted so that two states compare equal whatever order the library hands out its keys.
        // The other lists keep their order, which is part of what a group must restore.
        ids.sort();
        return {ids, library->org().collections, library->org().upNext, library->org().requested,
                library->org().rules};
    }

    VideoMeta testVideo(double duration, const QString& id = QStringLiteral("tttttttttt1")) {
        VideoMeta meta;
        meta.id = id;
        meta.title = QStringLiteral("The test video");
        meta.channel = QStringLiteral("C");
        meta.duration = duration;
        library->add(meta);
        return meta;
    }

    // This call is synchronous, so lines is complete when it returns, unlike add() further down,
    // which waits for a task.
    void runRules(const VideoMeta& meta) {
        SelfTest::offlineRules(*model, *downloads, meta, recorder());
    }

    std::vector<Line> lines;
};

TEST_F(GroupTest, OfflineRulesPassInOrderAndLeaveTheLibraryAsFound) {
    const VideoMeta meta = testVideo(7200);
    Organization org = library->org();
    // The rules get values of their own before the group runs, so a group that put back fixed
    // values instead of the ones it found would fail the state comparison. The "5 GB limit" in the
    // expected detail is the group's own setting, not the 42 set here.
    org.rules.upNextCount = 2;
    org.rules.limitGB = 42;
    org.rules.quality = DownloadQuality::best;
    library->setOrg(org);
    library->saveOrganize();
    // Taken after the rules are stored, so the comparison at the end covers them too.
    const LibraryState before = state();

    runRules(meta);
    const std::vector<Line> expected = {
        {"rule: Up Next", true, "because it's in Up Next"},
        {"rule: collection", true, "because it's in Self-test rules"},
        {"rule off: dequeued", true, ""},
        {"space limit", true, "watched one removed: true, Up Next waits: over your 5 GB limit"},
        {"asked-for download not held", true, "because you asked"},
        {"rule: remove finished", true, "2 days ago removed, today kept"},
        {"remove from library", true, ""},
        {"damaged download repaired", true, "removed and queued again"},
        {"rules restored", true, ""},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(state(), before);
    // The group must also lift any pause it put on the downloads, which the library state doesn't
    // show.
    EXPECT_FALSE(downloads->isPaused());
    const QStringList left = QDir(Places::temporary()).entryList({"orvane-SelfTest*"});
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// In each case the library's contents keep the space check from passing, and the details say why.
// With three videos ahead in Up Next the test video isn't queued by that rule; at 1200 s it is
// queued but doesn't wait for space; already downloaded, it isn't queued even when asked for.
TEST_F(GroupTest, OfflineRulesReportWhatAFullUpNextOrAShortVideoDoes) {
    struct Case {
        const char* name;
        double duration;
        QStringList upNextBefore;
        bool downloaded;
        QString upNextDetail;
        QString spaceDetail;
        QString askedDetail;
    };
    const QString heldDetail = "watched one removed: true, Up Next waits: over your 5 GB limit";
    const std::vector<Case> cases = {
        {"three before it",
         7200,
         {"ooooooooo01", "ooooooooo02", "ooooooooo03"},
         false,
         "not queued",
         "watched one removed: true, Up Next waits: no",
         "because you asked"},
        {"shorter than half an hour",
         1200,
         {},
         false,
         "because it's in Up Next",
         "watched one removed: true, Up Next waits: no",
         "because you asked"},
        {"already downloaded",
         7200,
         {},
         true,
         "not queued",
         "watched one removed: false, Up Next waits: no",
         "not queued"},
    };
    // A recorded download must be there, and whole, to count.
    const QString downloaded = root.filePath("test.mp4");
    QFile file(downloaded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("000000106674797069736f6d00000000"
                                   "000000086d6f6f76"
                                   "000000086d646174"));
    // Closed before the loop, so the whole file is on disk when a case records it as a download.
    file.close();
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        library->clearUpNext();
        // Each case gets a new id, from tttttttttt1 to tttttttttt3, so nothing recorded for one
        // case's video reaches the next.
        const VideoMeta meta = testVideo(c.duration, QStringLiteral("tttttttttt%1").arg(++made));
        for (const QString& id : c.upNextBefore) {
            // Copied from the test video with only the id changed, so the videos ahead of it have
            // the same length.
            VideoMeta other = meta;
            other.id = id;
            library->add(other);
        }
        library->addToEnd(c.upNextBefore);
        library->update(meta.id, true, [&](LibraryEntry& entry) {
            if (c.downloaded)
                entry.download =
                    DownloadInfo{downloaded, DownloadQuality::compatible, 1, clock.now()};
            else
                entry.download.reset();
        });
        // Taken after the case is set up, so it includes the Up Next list the group has to put
        // back.
        const LibraryState before = state();
        runRules(meta);
        // Fatal, because the checks below index up to the ninth line.
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[0].detail, c.upNextDetail);
        EXPECT_EQ(lines[3].detail, c.spaceDetail);
        EXPECT_FALSE(lines[3].pass);
        EXPECT_EQ(lines[4].detail, c.askedDetail);
        // Restoring happens and passes even though an earlier check in the same run failed.
        EXPECT_EQ(lines[8], (Line{"rules restored", true, ""}));
        EXPECT_EQ(state(), before);
    }
}

// The size and several slices are pinned, so a change in how the bytes are produced shows up here.
// The size is checked first and fatally, because mid() beyond the end just returns fewer bytes.
TEST(OfflineRuleFiles, TheDamagedDownloadHasNoMediaData) {
    const QByteArray bytes = SelfTest::damagedDownload();
    ASSERT_EQ(bytes.size(), 96);
    EXPECT_EQ(bytes.mid(0, 16).toHex(), "000000106674797069736f6d00000000");
    EXPECT_EQ(bytes.mid(16, 8).toHex(), "000000106d6f6f76");
    EXPECT_EQ(bytes.mid(32, 8).toHex(), "c9ee13385d82a7cc");
    EXPECT_EQ(bytes.mid(94, 2).toHex(), "bfe4");
    EXPECT_FALSE(bytes.contains("mdat"));
}

class AddVideosGroupTest : public GroupTest {
protected:
    // Listed videos are titled "Video" plus the id and known() uses "Known" plus the id, so a
    // title shows which of the two an entry came from.
    void listing(const std::vector<const char*>& ids, const char* title = "Talks") {
        json::Value entries = json::Value::array();
        for (const char* id : ids)
            entries.push_back(
                {{"id", id}, {"title", std::string("Video ") + id}, {"duration", 60}});
        answerResult("list", {{"title", title}, {"entries", entries}});
    }

    void add() {
        // The group is a coroutine, so it's run to its end here, and an exception or a timeout is
        // reported as a failure of the test.
        EXPECT_NO_THROW(testing::waitForTask(
            SelfTest::addVideos(*model, *engine, "https://www.youtube.com/playlist?list=PLx",
                                recorder()),
            std::chrono::seconds(20)));
        settle();
    }

    void known(const QString& id) {
        VideoMeta meta;
        meta.id = id;
        meta.title = "Known " + id;
        meta.channel = "C";
        library->add(meta);
    }
};

// Three videos are listed and one is already in the library, so 3 - 1 = 2 are new. The unrelated
// video in Up Next makes the end of the list a different place from its start.
TEST_F(AddVideosGroupTest, AddsAPlaylistAndTakesItAway) {
    listing({"aaaaaaaaaa1", "aaaaaaaaaa2", "aaaaaaaaaa3"});
    known("aaaaaaaaaa2");
    known("zzzzzzzzzz9");
    library->addToEnd({"zzzzzzzzzz9"});
    const LibraryState before = state();
    add();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Line{"add videos", true,
                              "3 from \u201cTalks\u201d \u00b7 2 new \u00b7 in collection and at "
                              "the end of Up Next"}));
    EXPECT_EQ(state(), before);
    // The known video keeps its old title, so adding the playlist neither overwrote it nor removed
    // it afterwards.
    EXPECT_EQ(library->entry("aaaaaaaaaa2")->meta.title, "Known aaaaaaaaaa2") << "stays";
}

TEST_F(AddVideosGroupTest, AllKnownAndUpNextMembers) {
    // The title contains %1 and %2 to show that it's put into the detail as it stands and not
    // taken for placeholders to fill in.
    listing({"bbbbbbbbbb1", "bbbbbbbbbb2"}, "Mix %1 %2");
    known("bbbbbbbbbb1");
    known("bbbbbbbbbb2");
    known("cccccccccc1");
    library->addToEnd({"bbbbbbbbbb1", "cccccccccc1"});
    add();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Line{"add videos", true,
                              "2 from \u201cMix %1 %2\u201d \u00b7 0 new \u00b7 in collection and "
                              "at the end of Up Next"}));
    // The one that was in Up Next stays, now at the end; the other left.
    EXPECT_EQ(library->org().upNext, (QStringList{"cccccccccc1", "bbbbbbbbbb1"}));
    // Both listed videos were known beforehand, so none of the three entries is removed.
    EXPECT_EQ(library->entries().size(), 3);
    // The collection made for the check is gone again.
    EXPECT_EQ(library->userCollections().size(), 0u);
}

// An engine error and a playlist without entries give the same failed line, and neither leaves a
// collection or entry behind.
TEST_F(AddVideosGroupTest, AFailedLookupChangesNothing) {
    for (const json::Value& fake :
         {json::Value{{"error", "ERROR: This playlist does not exist"}},
          json::Value{{"result", {{"title", "Empty"}, {"entries", json::Value::array()}}}}}) {
        lines.clear();
        answer("list", fake);
        const LibraryState before = state();
        add();
        EXPECT_EQ(lines, (std::vector<Line>{{"add videos", false, "playlist lookup failed"}}));
        EXPECT_EQ(state(), before);
    }
}

} // namespace
} // namespace orvane
