// Bookmarks: the bookmark at the position, adding and removing with B,
// Undo bound to its video, edited notes and the Markdown export.
#include "ModelFixture.h"

namespace orvane::testing {
namespace {

// Bookmarks are written into a stored library entry, the position moves by a seek or by a tick of
// the fake player, and the model's list, its toast and the stored entry are then compared. Whole
// bookmarks are compared, not just times, so one that comes back through Undo must be the one
// removed. Undo is a callback carried by the removal's toast, and it works only while the video it
// belongs to is loaded.
const QString otherSite = QStringLiteral("vimeo.76979871");

class BookmarkTest : public ModelFixture {
protected:
    // The marks are stored after playback has begun, so the tests rely on the model following a
    // change of the library entry.
    PlayerModel& playWithBookmarks(const QString& id, const std::vector<Bookmark>& marks,
                                   const std::vector<Chapter>& chapters = {}) {
        PlayerModel& m = playStored(id, 600, chapters);
        library->update(id, true, [&](LibraryEntry& e) { e.bookmarks = marks; });
        return m;
    }
    // Times come in list order, so one comparison covers sorting and duplicates alike.
    std::vector<double> times() const {
        std::vector<double> out;
        for (const Bookmark& b : model->bookmarks())
            out.push_back(b.time);
        return out;
    }
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
};

// A mark at 12 covers 11.5 up to but not including 17: 16.9 finds it and 17 does not. The mark at
// 10 reaches to just under 15, so at 11.6 and 14 both apply and the one at 12 wins.
TEST_F(BookmarkTest, TheBookmarkHereSpansHalfASecondBeforeToJustUnderFiveAfter) {
    const Bookmark at10 = Bookmark::create(10, QStringLiteral("ten"));
    const Bookmark at12 = Bookmark::create(12, QStringLiteral("twelve"));
    PlayerModel& m = playWithBookmarks(videoA, {at10, at12});
    struct Case {
        double t;
        std::optional<Bookmark> here;
    };
    for (const Case& c : {Case{14, at12}, Case{9.6, at10}, Case{9.4, {}}, Case{17, {}},
                          Case{16.9, at12}, Case{11.6, at12}}) {
        SCOPED_TRACE(c.t);
        fake->tick(c.t);
        EXPECT_EQ(m.bookmarkHere(), c.here);
        // The same position is checked by playback first and by a seek after it, as both must
        // update the bookmark here.
        m.seek(c.t);
        EXPECT_EQ(m.bookmarkHere(), c.here);
    }
}

TEST_F(BookmarkTest, BTwiceAddsThenRemovesAndNotesTakeTheChapter) {
    const std::vector<Chapter> chapters{{30, 90, QStringLiteral("Setup")},
                                        {90, 600, QStringLiteral("Main")}};
    PlayerModel& m = playWithBookmarks(videoA, {}, chapters);
    // 45.2 lies in the chapter from 30 to 90, which supplies the note, and the toast cuts the time
    // to 0:45.
    m.seek(45.2);
    m.toggleBookmark();
    ASSERT_EQ(m.bookmarks().size(), 1u);
    EXPECT_EQ(m.bookmarks()[0].note, QStringLiteral("Setup"));
    EXPECT_EQ(m.bookmarkHere(), m.bookmarks()[0]);
    EXPECT_EQ(toastText(), QStringLiteral("Bookmarked 0:45. Press B again to remove it"));
    EXPECT_FALSE(m.toast()->undo);
    EXPECT_EQ(library->entry(videoA)->bookmarks, m.bookmarks()) << "saved at once";

    // The position has not moved, so the bookmark just added is the one here and the same call
    // removes it.
    m.toggleBookmark();
    EXPECT_TRUE(m.bookmarks().empty());
    EXPECT_FALSE(m.bookmarkHere());
    EXPECT_EQ(toastText(), QStringLiteral("Removed bookmark at 0:45"));

    // 12 comes before the first chapter's start at 30, so there is no title to take.
    m.seek(12);
    m.addBookmark();
    EXPECT_EQ(m.bookmarks()[0].note, QString()) << "before the first chapter";
}

TEST_F(BookmarkTest, BookmarksStayInTimeOrderAndUndoRestoresOnlyIntoItsVideo) {
    const Bookmark early = Bookmark::create(20, QStringLiteral("early"));
    const Bookmark late = Bookmark::create(300, QStringLiteral("late"));
    PlayerModel& m = playWithBookmarks(videoA, {early, late});
    m.seek(300);
    // Unlike toggleBookmark, addBookmark adds even where a bookmark already is.
    m.addBookmark(); // the same time as late: after it
    m.seek(100);
    m.addBookmark();
    EXPECT_EQ(times(), (std::vector<double>{20, 100, 300, 300}));
    EXPECT_EQ(m.bookmarks()[2], late);

    m.deleteBookmark(late);
    EXPECT_EQ(times(), (std::vector<double>{20, 100, 300}));
    ASSERT_TRUE(m.toast()->undo);
    // Undo inserts by time, behind those with an equal time, so late returns at index 3 although
    // it was deleted from index 2.
    m.toast()->undo();
    EXPECT_EQ(times(), (std::vector<double>{20, 100, 300, 300}));
    EXPECT_EQ(m.bookmarks()[3], late) << "same id and note, after the one added meanwhile";

    Bookmark edited = early;
    // The copy keeps the id and time of early; only the note differs.
    edited.note = QStringLiteral("edited");
    m.updateBookmark(edited);
    EXPECT_EQ(m.bookmarks()[0], edited);
    m.deleteBookmark(edited);
    // Copied out of the toast, which may be gone or replaced once another video is open.
    const std::function<void()> undo = m.toast()->undo;
    // An update must not insert: if it did, the deleted bookmark would come back and the count
    // would be 4.
    m.updateBookmark(edited); // edited after it was deleted: nothing
    EXPECT_EQ(m.bookmarks().size(), 3u);

    playStored(videoB, 600);
    undo();
    EXPECT_EQ(library->entry(videoA)->bookmarks.size(), 3u) << "another video is loaded";
    EXPECT_TRUE(m.bookmarks().empty());
}

TEST_F(BookmarkTest, NotesExportAsMarkdown) {
    PlayerModel& m = makeModel();
    EXPECT_EQ(m.notesMarkdown(), QString()) << "nothing loaded";

    // At 3 seconds the link carries no time, since times under 5 are left out. The empty note
    // leaves a space at the end of its line.
    const Bookmark a = Bookmark::create(3, QString());
    // 725 is 12 times 60 plus 5, shown as 12:05; the next one, 3725, passes the hour and is shown
    // as 1:02:05.
    const Bookmark b = Bookmark::create(725, QStringLiteral("The trick"));
    const Bookmark c = Bookmark::create(3725, QStringLiteral("Late"));
    storedEntry(videoA, 600, 0, 3600);
    library->update(videoA, true, [&](LibraryEntry& e) {
        e.meta.channel = QStringLiteral("Chan");
        e.bookmarks = {a, b, c};
    });
    openAndWait(videoA);
    EXPECT_EQ(m.notesMarkdown(),
              QStringLiteral("# Stored wKq3Hn0Ra7E\n"
                             "Chan · https://youtu.be/wKq3Hn0Ra7E\n"
                             "\n"
                             "- [0:03](https://youtu.be/wKq3Hn0Ra7E) \n"
                             "- [12:05](https://youtu.be/wKq3Hn0Ra7E?t=725) The trick\n"
                             "- [1:02:05](https://youtu.be/wKq3Hn0Ra7E?t=3725) Late\n"));

    // A page of another site takes no time, so the export gives its bookmarks as plain times
    // without links. With no channel set, the page stands alone on the second line.
    const QString page = QStringLiteral("https://vimeo.com/76979871");
    storedEntry(otherSite, 600, 0, 3600);
    library->update(otherSite, true, [&](LibraryEntry& e) {
        e.meta.page = page;
        e.bookmarks = {b};
    });
    openAndWait(otherSite);
    EXPECT_EQ(m.notesMarkdown(), QStringLiteral("# Stored vimeo.76979871\n") + page +
                                     QStringLiteral("\n\n- 12:05 The trick\n"));
}

} // namespace
} // namespace orvane::testing
