// The Notes page: adding, editing notes (saved on Return only), the clip
// command, removal with Undo from either place, the Markdown copy and the
// empty view.
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/BookmarkRow.h"
#include "PlayerScreen/NotesPanel.h"
#include "PlayerScreen/UnavailableView.h"
#include "ScreenFixture.h"
#include "Shell/ViewEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace orvane::testing {
namespace {

// Drives a real Notes page against the fixture's model and fake player, and checks that rows,
// stored notes, clipboard and toasts agree. A test opens a two-chapter video, ticks the player to
// a time to add a bookmark there, and hosts the panel; it then works the child widgets by object
// name and reads the result back from the model. Text in a field and the note in the model are
// read separately, which is how typed and saved are told apart. Tests that loop over cases share
// one model, so they delete the panel, and where it matters the bookmarks, between passes.
class NotesPanelTest : public ScreenFixture {
protected:
    NotesPanel& makePanel() {
        // Replaced before the panel is built, so the clip command records its arguments in saved
        // and exports nothing.
        env->exportClip = [this](double from, double to, const QString& label) {
            saved.push_back({from, to, label});
        };
        panel = new NotesPanel(*env);
        host(*panel, {360, 500});
        return *panel;
    }
    void openVideo() {
        VideoMeta meta = video(QStringLiteral("note0000001"), 600);
        // The chapters meet at 130 s: a bookmark at 30 is noted "Opening", one at 200 or 300
        // "Rest", and a clip started before 130 ends there at the latest.
        meta.chapters = {{0, 130, QStringLiteral("Opening")}, {130, 600, QStringLiteral("Rest")}};
        open(meta);
    }
    void bookmarkAt(double seconds) {
        // The time has to be set first, as addBookmark takes none and uses the player's position.
        fake->tick(seconds);
        env->model.addBookmark();
        settle();
    }
    // Needs makePanel first: the pointer is null before it, and again after a looping test has
    // deleted its panel.
    std::vector<BookmarkRow*> rows() const { return panel->rows(); }
    static QLineEdit& field(BookmarkRow& row) {
        return *row.findChild<QLineEdit*>(QStringLiteral("bookmarkNote"));
    }
    std::vector<QString> storedNotes() const {
        std::vector<QString> notes;
        for (const Bookmark& bookmark : env->model.bookmarks())
            notes.push_back(bookmark.note);
        return notes;
    }
    QPushButton& button(const char* name) const {
        return *find<QPushButton>(*panel, QString::fromLatin1(name));
    }
    bool showsEmpty() const {
        return find<UnavailableView>(*panel, QStringLiteral("notesEmpty"))->isVisible();
    }

    NotesPanel* panel = nullptr;
    std::vector<SavedClip> saved;
};

TEST_F(NotesPanelTest, WithoutVideoEmptyAndNothingToDo) {
    makePanel();
    EXPECT_TRUE(showsEmpty());
    EXPECT_EQ(find<UnavailableView>(*panel, QStringLiteral("notesEmpty"))->title(),
              QStringLiteral("No bookmarks yet"));
    // With no bookmarks there is nothing to copy, so the button is off; the add button can still
    // be clicked, and must then do nothing.
    EXPECT_FALSE(button("copyMarkdown").isEnabled());
    button("addBookmark").click();
    settle();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(showsEmpty());
}

TEST_F(NotesPanelTest, AddShowsARowNotedWithTheChapterInTimeOrder) {
    openVideo();
    makePanel();
    // The later bookmark goes in first, so finding 0:30 in the first row proves sorting by time
    // and not by insertion.
    fake->tick(200);
    button("addBookmark").click();
    settle();
    bookmarkAt(30);
    ASSERT_EQ(rows().size(), 2U);
    EXPECT_FALSE(showsEmpty());
    EXPECT_TRUE(button("copyMarkdown").isEnabled());
    EXPECT_EQ(rows()[0]->findChild<QPushButton*>(QStringLiteral("bookmarkTime"))->text(),
              QStringLiteral("0:30"));
    EXPECT_EQ(field(*rows()[0]).text(), QStringLiteral("Opening"));
    EXPECT_EQ(field(*rows()[1]).text(), QStringLiteral("Rest"));
}

TEST_F(NotesPanelTest, OnlyReturnSavesAndTypedTextOutlivesModelChanges) {
    openVideo();
    bookmarkAt(30);
    makePanel();
    // The row and its field are held across the model changes below, so the panel has to keep the
    // row of a bookmark that is still there; a rebuilt row would leave both dangling.
    BookmarkRow* row = rows().at(0);
    QLineEdit& note = field(*row);
    note.setFocus();
    // Selected so that typing replaces the prefilled "Opening". The spaces around the draft show
    // later that saving does not trim.
    note.selectAll();
    QTest::keyClicks(&note, QStringLiteral("  draft "));
    // Leaving the field finishes editing but does not save.
    button("addBookmark").setFocus();
    settle();
    EXPECT_EQ(storedNotes(), (std::vector<QString>{QStringLiteral("Opening")}));

    // Another bookmark changes the stored list: the row and its text stay.
    bookmarkAt(300);
    ASSERT_EQ(rows().size(), 2U);
    EXPECT_EQ(rows()[0], row);
    EXPECT_EQ(note.text(), QStringLiteral("  draft "));

    // Changed elsewhere, the field still shows what is being typed.
    Bookmark changed = env->model.bookmarks()[0];
    changed.note = QStringLiteral("from elsewhere");
    // The focus has already gone to the add button, so it is the unsaved text itself that keeps
    // the field from being overwritten, not the cursor standing in it.
    env->model.updateBookmark(changed);
    settle();
    EXPECT_EQ(note.text(), QStringLiteral("  draft "));

    note.setFocus();
    // Return stores the draft over "from elsewhere"; the second bookmark keeps the chapter title
    // it was given at 300 s.
    QTest::keyClick(&note, Qt::Key_Return);
    settle();
    EXPECT_EQ(storedNotes(),
              (std::vector<QString>{QStringLiteral("  draft "), QStringLiteral("Rest")}));
}

TEST_F(NotesPanelTest, ClipCommandEndsAtTheNearestBoundAndUsesTheStoredNote) {
    // The times of the bookmarks added besides the one at 100 s, then the menu title and the clip
    // end expected from them.
    struct Case {
        std::vector<double> others;
        const char* title;
        double end;
    };
    // The clip starts at 100 s, shown as 1:40. A bookmark at 110 is nearer than the chapter's end
    // at 130, so it gives 1:50; without one the end is 2:10.
    const std::vector<Case> cases{
        // Half a second later is not a bound; the chapter's end is.
        {{100.5}, "Save Clip 1:40\u20132:10 as Video…", 130},
        {{110}, "Save Clip 1:40\u20131:50 as Video…", 110},
        {{}, "Save Clip 1:40\u20132:10 as Video…", 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        openVideo();
        // Bookmarks from the case before would count as bounds: one left at 110 would end the
        // third case there and not at 130.
        for (const Bookmark& b : env->model.bookmarks())
            env->model.deleteBookmark(b);
        bookmarkAt(100);
        for (double t : c.others)
            bookmarkAt(t);
        Bookmark first = env->model.bookmarks()[0];
        // With the stored note empty the label has to fall back to "bookmark". The text put in the
        // field below is never saved, so it must not turn up in the label.
        first.note.clear();
        env->model.updateBookmark(first);
        makePanel();
        BookmarkRow* row = rows().at(0);
        field(*row).setText(QStringLiteral("typed, not saved"));
        // Made without a parent, so the test owns the menu; the action found in it lives only as
        // long as the menu does.
        std::unique_ptr<QMenu> menu(row->contextMenu(nullptr));
        QAction* clip = menu->findChild<QAction*>(QStringLiteral("saveClip"));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->text(), QString::fromUtf8(c.title));
        saved.clear();
        clip->trigger();
        ASSERT_EQ(saved.size(), 1U);
        EXPECT_DOUBLE_EQ(saved[0].from, 100);
        EXPECT_DOUBLE_EQ(saved[0].to, c.end);
        EXPECT_EQ(saved[0].label, QStringLiteral("bookmark"));
        delete panel;
        panel = nullptr;
    }
}

TEST_F(NotesPanelTest, RemoveButtonShowsAnIconWhateverThemesTheMachineHas) {
    // Qt keeps the icon theme for the whole application, so the old settings are remembered here
    // and put back at the end for the tests that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    // A theme that names the trash only the older way.
    QTemporaryDir themes;
    QDir(themes.path()).mkpath(QStringLiteral("Fixture/16x16/actions"));
    QFile index(themes.filePath(QStringLiteral("Fixture/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The index has to list the folder and give its size, or Qt would not look for icons in it.
    index.write("[Icon Theme]\nName=Fixture\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(
        square.save(themes.filePath(QStringLiteral("Fixture/16x16/actions/edit-delete.png"))));

    struct Case {
        QStringList searchPaths;
        QString theme;
        QString iconName; // the theme icon chosen; empty for the style's own
    };
    // The first case must find the icon under its older name. The second searches a folder that
    // does not exist, so no themed icon turns up and the icon has no name.
    const Case cases[] = {
        {{themes.path()}, QStringLiteral("Fixture"), QStringLiteral("edit-delete")},
        {{themes.filePath(QStringLiteral("none"))}, QStringLiteral("Fixture"), QString()},
    };
    openVideo();
    bookmarkAt(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchPaths.join(u',').toStdString());
        // Set before the panel is built, so that its buttons choose their icons under this theme.
        QIcon::setThemeSearchPaths(c.searchPaths);
        QIcon::setThemeName(c.theme);
        makePanel();
        const auto* remove =
            rows().at(0)->findChild<QToolButton*>(QStringLiteral("removeBookmark"));
        EXPECT_FALSE(remove->icon().pixmap(16, 16).isNull());
        EXPECT_EQ(remove->icon().name(), c.iconName);
        EXPECT_EQ(remove->property("symbol").toString(), QStringLiteral("trash"));
        delete panel;
        panel = nullptr;
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

TEST_F(NotesPanelTest, RemovalFromButtonOrMenuOffersUndo) {
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "menu" : "button");
        openVideo();
        for (const Bookmark& b : env->model.bookmarks())
            env->model.deleteBookmark(b);
        bookmarkAt(30);
        bookmarkAt(60);
        makePanel();
        // The second row is the bookmark at 60 s, hence 1:00 in the menu; it lies in the first
        // chapter, so its clip would end at 2:10.
        BookmarkRow* row = rows().at(1);
        if (fromMenu) {
            std::unique_ptr<QMenu> menu(row->contextMenu(nullptr));
            QStringList titles;
            // Separators are written as a dash, so one comparison covers the wording, the order
            // and the grouping.
            for (QAction* action : menu->actions())
                titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
            EXPECT_EQ(titles,
                      (QStringList{QStringLiteral("Go to 1:00"),
                                   QStringLiteral("Save Clip 1:00\u20132:10 as Video…"),
                                   QStringLiteral("-"), QStringLiteral("Remove Bookmark")}));
            menu->findChild<QAction*>(QStringLiteral("removeBookmarkItem"))->trigger();
        } else {
            row->findChild<QToolButton*>(QStringLiteral("removeBookmark"))->click();
        }
        settle();
        ASSERT_EQ(rows().size(), 1U);
        EXPECT_EQ(rows()[0]->bookmark().time, 30);
        // Asserted, since the undo below is called through the toast.
        ASSERT_TRUE(env->model.toast());
        ASSERT_TRUE(env->model.toast()->undo);
        env->model.toast()->undo();
        settle();
        EXPECT_EQ(rows().size(), 2U);
        delete panel;
        panel = nullptr;
    }
}

TEST_F(NotesPanelTest, CopyPutsTheMarkdownOnTheClipboardWithAToast) {
    openVideo();
    bookmarkAt(30);
    makePanel();
    // Known text goes in first, so the comparison cannot pass on something already on the
    // clipboard.
    QApplication::clipboard()->setText(QStringLiteral("old"));
    button("copyMarkdown").click();
    settle();
    EXPECT_EQ(QApplication::clipboard()->text(), env->model.notesMarkdown());
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("0:30")));
    ASSERT_TRUE(env->model.toast());
    EXPECT_EQ(env->model.toast()->text, QStringLiteral("Notes copied"));
    // Copying changes no bookmark, so its toast offers no Undo.
    EXPECT_FALSE(env->model.toast()->undo);
}

} // namespace
} // namespace orvane::testing
