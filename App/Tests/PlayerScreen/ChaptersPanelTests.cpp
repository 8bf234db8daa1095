// The Chapters page: the empty view, the playing chapter with its progress,
// following playback only when the chapter changes, clicks and the context
// menu's two commands.
#include "Player/PlayerModel.h"
#include "PlayerScreen/ChapterListModel.h"
#include "PlayerScreen/ChaptersPanel.h"
#include "PlayerScreen/UnavailableView.h"
#include "ScreenFixture.h"
#include "Shell/ViewEnvironment.h"
#include "TaskOutcome.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace orvane::testing {
namespace {

class ChaptersPanelTest : public ScreenFixture {
protected:
    ChaptersPanel& makePanel(QSize size = {340, 400}) {
        env->exportClip = [this](double from, double to, const QString& label) {
            saved.push_back({from, to, label});
        };
        panel = new ChaptersPanel(*env);
        host(*panel, size);
        return *panel;
    }
    void openWith(std::vector<Chapter> chapters, double duration = 3000) {
        VideoMeta meta = video(QStringLiteral("chap0000001"), duration);
        meta.chapters = std::move(chapters);
        open(meta);
    }
    void playAt(double seconds) {
        fake->tick(seconds);
        settle();
    }
    bool showsEmpty() const {
        return find<UnavailableView>(*panel, QStringLiteral("chaptersEmpty"))->isVisible();
    }
    QListView& list() const { return *find<QListView>(*panel, QStringLiteral("chaptersList")); }
    QVariant rowData(int row, int role) const { return list().model()->index(row, 0).data(role); }
    std::vector<int> currentRows() const {
        std::vector<int> rows;
        for (int row = 0; row < list().model()->rowCount(); ++row)
            if (rowData(row, ChapterListModel::currentRole).toBool())
                rows.push_back(row);
        return rows;
    }
    // How far the row's centre is from the viewport's centre, in pixels.
    int offCentre(int row) const { return offCentreIn(list(), row); }
    void waitForScroll() { waitForScrollOf(list()); }

    ChaptersPanel* panel = nullptr;
    std::vector<SavedClip> saved;
};

std::vector<Chapter> evenChapters(int count, double length = 100) {
    std::vector<Chapter> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Chapter{i * length, (i + 1) * length,
                               QStringLiteral("Chapter ") + QString::number(i + 1)});
    return list;
}

TEST_F(ChaptersPanelTest, EmptyWithoutVideoOrChaptersThenTheListForANewVideo) {
    makePanel();
    EXPECT_TRUE(showsEmpty());
    auto* empty = find<UnavailableView>(*panel, QStringLiteral("chaptersEmpty"));
    EXPECT_EQ(empty->title(), QStringLiteral("No chapters"));
    EXPECT_EQ(empty->description(),
              QStringLiteral("This video has no chapters. A product version could generate "
                             "them from the transcript."));

    openWith({});
    EXPECT_TRUE(showsEmpty());

    VideoMeta other = video(QStringLiteral("chap0000002"));
    other.chapters = evenChapters(3);
    open(other);
    EXPECT_FALSE(showsEmpty());
    EXPECT_EQ(list().model()->rowCount(), 3);
}

TEST_F(ChaptersPanelTest, CurrentRowAndProgressFollowThePosition) {
    // A late first chapter, a zero-length one, and a gap after the third.
    openWith({{10, 40, QStringLiteral("Intro")},
              {40, 40, QStringLiteral("Blink")},
              {40, 50, QStringLiteral("Body")},
              {80, 100, QStringLiteral("Intro")}});
    makePanel();
    QAbstractItemModelTester tester(list().model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    struct Case {
        double position;
        std::vector<int> current;
        std::optional<double> progress;
    };
    const std::vector<Case> cases{
        {0, {}, std::nullopt}, // before the first chapter: nothing current
        {25, {0}, 0.5},        // halfway through the first
        {45, {2}, 0.5},        // the last chapter starting at or before
        {65, {2}, 2.5},        // in the gap: still current, past 1
        {90, {3}, 0.5},        // same title as the first, its own row
    };
    for (const Case& c : cases) {
        playAt(c.position);
        EXPECT_EQ(currentRows(), c.current) << c.position;
        if (c.progress) {
            EXPECT_DOUBLE_EQ(rowData(c.current.front(), ChapterListModel::progressRole).toDouble(),
                             *c.progress)
                << c.position;
        }
    }
    // A chapter that does not end after its start divides by one second.
    EXPECT_DOUBLE_EQ(ChapterListModel::progress({40, 40, {}}, 40.5), 0.5);
    EXPECT_DOUBLE_EQ(ChapterListModel::progress({40, 30, {}}, 42), 2);
}

TEST_F(ChaptersPanelTest, TickReportsOnlyTheRowsThatChange) {
    openWith(evenChapters(50));
    makePanel();
    playAt(150);
    QSignalSpy changed(list().model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list().model(), &QAbstractItemModel::modelReset);
    playAt(150.25); // same chapter: only its progress
    playAt(250);    // the next chapter: the old and the new row
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[2][0].toModelIndex().row(), 2);
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(ChaptersPanelTest, ScrollsToTheCentreOnlyWhenTheChapterChanges) {
    openWith(evenChapters(40));
    playAt(150);
    makePanel({340, 300});
    waitForScroll();
    // Shown without scrolling, although a chapter is current.
    EXPECT_EQ(list().verticalScrollBar()->value(), 0);

    playAt(2050); // into the 21st chapter
    waitForScroll();
    EXPECT_LE(offCentre(20), 2);

    // The user scrolls away; moving within the chapter leaves the list alone.
    list().verticalScrollBar()->setValue(0);
    playAt(2080);
    waitForScroll();
    EXPECT_EQ(list().verticalScrollBar()->value(), 0);

    // Before the first chapter (none) does not scroll either.
    VideoMeta late = video(QStringLiteral("chap0000003"), 5000);
    late.chapters = evenChapters(40);
    for (Chapter& c : late.chapters) {
        c.start_time += 1000;
        c.end_time += 1000;
    }
    open(late);
    list().verticalScrollBar()->setValue(100);
    playAt(10);
    waitForScroll();
    EXPECT_EQ(list().verticalScrollBar()->value(), 100);
    EXPECT_TRUE(currentRows().empty());
}

TEST_F(ChaptersPanelTest, ClickAndContextMenuCommands) {
    openWith(evenChapters(5));
    makePanel();
    const QRect third = list().visualRect(list().model()->index(2, 0));
    // Anywhere in the row, the gap at its right included, seeks.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                      QPoint(third.right() - 4, third.bottom() - 1));
    ASSERT_FALSE(fake->seeks.empty());
    EXPECT_DOUBLE_EQ(fake->seeks.back().seconds, 200);

    std::unique_ptr<QMenu> menu(panel->contextMenu(3, nullptr));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Go to Chapter"),
                                   QStringLiteral("Save Chapter as Video…")}));
    menu->findChild<QAction*>(QStringLiteral("goToChapter"))->trigger();
    EXPECT_DOUBLE_EQ(fake->seeks.back().seconds, 300);
    menu->findChild<QAction*>(QStringLiteral("saveChapter"))->trigger();
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_DOUBLE_EQ(saved[0].from, 300);
    EXPECT_DOUBLE_EQ(saved[0].to, 400);
    EXPECT_EQ(saved[0].label, QStringLiteral("Chapter 4"));
}

} // namespace
} // namespace orvane::testing
