// The Up Next list in its three styles: what the header, rows and footer
// show for the queue, and what dragging, deleting, the row's controls and
// the footer switch do to the library's Up Next and rules.
#include "AnimationClock.h"
#include "BrowseFixture.h"
#include "Collect/OfflineRulesView.h"
#include "Collect/UpNextDelegate.h"
#include "Collect/UpNextList.h"
#include "Collect/UpNextListView.h"
#include "Collect/UpNextModel.h"
#include "Models/Formatters.h"
#include "Shell/ElidedLabel.h"
#include "Shell/Motion.h"
#include "Shell/MotionRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace orvane;
using namespace orvane::testing;

namespace {

using Style = UpNextList::Style;
using namespace std::chrono_literals;

// Fixture for one Up Next list over the library that BrowseFixture supplies. queue() changes the
// library and works with or without a list; find(), drop(), deliver() and before() read the list
// that show() made, so show() has to come first.
class UpNextListTest : public BrowseFixture {
protected:
    // Stores the videos (ten minutes each) and queues them in this order.
    void queue(const QStringList& ids) {
        // The entries go in before the ids are queued, because the model makes no row for an id
        // that has no entry.
        for (const QString& id : ids)
            store(id, QStringLiteral("Video ") + id);
        library->addToEnd(ids);
    }

    UpNextList& show(Style style) {
        // Each call puts a new list into the field, so the helpers act on the one shown last.
        list = new UpNextList(*browseEnv, style);
        host(*list, {700, 700});
        return *list;
    }

    template <typename T> T* find(const QString& name) const { return list->findChild<T*>(name); }

    // The upNext stored in collections.json once every write is done.
    QStringList storedUpNext() {
        // The marker takes the place of a failed read, so that a test expecting an empty or a
        // given queue cannot pass by accident.
        const auto org = library->roundTrip();
        return org ? org->upNext : QStringList{QStringLiteral("<unreadable>")};
    }

    // Drops the rows (selected as a user would) at pos in the viewport, as
    // the drag machinery delivers it.
    void drop(const QList<int>& rows, const QPoint& pos) {
        QModelIndexList indexes;
        for (const int row : rows)
            indexes.append(list->model().index(row));
        // mimeData() leaves its result to the caller. The drag events hold only a plain pointer to
        // it, so it has to live until deliver() has returned.
        std::unique_ptr<QMimeData> data(list->model().mimeData(indexes));
        deliver(data.get(), pos);
    }
    // Enter, move and drop, as a drag delivers them; whether the drop was
    // taken.
    bool deliver(const QMimeData* data, const QPoint& pos) {
        // A scroll area takes its drag events on the viewport, not on the view itself, and
        // visualRect() also gives viewport coordinates, so the points from before() can be used as
        // they are.
        QWidget* viewport = list->rows().viewport();
        QDragEnterEvent enter(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent event(QPointF(pos), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        settle(0);
        // Both the enter and the drop must be accepted for the drop to count as taken; the answer
        // to the move event is not looked at.
        return enter.isAccepted() && event.isAccepted();
    }

    // A point in the upper half of the row (a drop before it), or below the
    // last row for the count.
    QPoint before(int row) const {
        UpNextListView& view = list->rows();
        const int count = list->model().rowCount();
        // The point lies 12 pixels under the last row, in the empty part of the viewport. This
        // needs at least one row, since the last row is the reference.
        if (row >= count)
            return view.visualRect(list->model().index(count - 1)).bottomLeft() + QPoint(20, 12);
        return view.visualRect(list->model().index(row)).topLeft() + QPoint(20, 4);
    }

    // Null until show() has run.
    UpNextList* list = nullptr;
};

TEST_F(UpNextListTest, EachStyleShowsItsHeaderAndFooter) {
    struct Case {
        Style style;
        bool title;
        bool footer;
        QString clearName;
    };
    for (const Case& c : {Case{Style::home, true, true, QStringLiteral("upnext-clear-home")},
                          Case{Style::page, true, true, QStringLiteral("upnext-clear-page")},
                          Case{Style::panel, false, false, QStringLiteral("upnext-clear-panel")}}) {
        SCOPED_TRACE(UpNextList::styleName(c.style).toStdString());
        // A local list instead of show(), so that each style's widgets are gone before the next
        // style is built on the same library.
        UpNextList view(*browseEnv, c.style);
        view.resize(600, 600);
        view.show();
        settle(0);
        // A style without a title or footer does not create that widget at all, so the lookup
        // gives null. The clear and shuffle buttons, the count and the caption exist in each style
        // and are merely hidden while the queue is empty.
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("upnext-title")) != nullptr, c.title);
        ASSERT_NE(view.findChild<QToolButton*>(c.clearName), nullptr);
        auto* keep = view.findChild<QCheckBox*>(QStringLiteral("upnext-keep-") +
                                                UpNextList::styleName(c.style));
        EXPECT_EQ(keep != nullptr, c.footer);
        // Empty: the header holds at most the title, the content is the
        // empty state, and the footer switch still works.
        EXPECT_FALSE(view.findChild<QToolButton*>(c.clearName)->isVisible());
        EXPECT_FALSE(view.findChild<QToolButton*>(QStringLiteral("upnext-shuffle"))->isVisible());
        EXPECT_FALSE(view.findChild<ElidedLabel*>(QStringLiteral("upnext-count"))->isVisible());
        EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("upnext-caption"))->isVisible());
        auto* content = view.findChild<QStackedWidget*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->currentWidget()->objectName(), QStringLiteral("upnext-empty"));
        // The panel has no switch to click. The two clicks write 3 and then 0, so the next style
        // starts again with the rule off.
        if (keep) {
            keep->click();
            EXPECT_EQ(library->org().rules.upNextCount, 3);
            keep->click();
            EXPECT_EQ(library->org().rules.upNextCount, 0);
        }
    }
}

TEST_F(UpNextListTest, HeaderCountsOnlyQueuedEntries) {
    // The list is shown while the queue is still empty, so what follows also checks that the
    // header keeps up with library changes.
    show(Style::page);
    store(QStringLiteral("a"), QStringLiteral("A"), 1200);
    library->addToEnd({QStringLiteral("a")});
    settle(0);
    EXPECT_EQ(find<ElidedLabel>(QStringLiteral("upnext-count"))->text(),
              QStringLiteral("1 video · 20m"));
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("upnext-clear-page"))->isVisible());
    // One video cannot be shuffled: the button stays hidden here and appears once the second video
    // is queued below.
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("upnext-shuffle"))->isVisible());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("upnext-caption"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("upnext-caption"))->text(),
              QStringLiteral("When this video ends, the next one starts. Drag to reorder."));

    store(QStringLiteral("b"), QStringLiteral("B"), 3000);
    library->addToEnd({QStringLiteral("b")});
    // An id without an entry is neither a row nor counted.
    Organization org = library->org();
    // The queue is now a, gone, b, while the rows are just a and b.
    org.upNext.insert(1, QStringLiteral("gone"));
    library->setOrg(org);
    settle(0);
    EXPECT_EQ(list->model().ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // 1200 s and 3000 s make 4200 s, which is 70 minutes and shows as 1h 10m.
    EXPECT_EQ(find<ElidedLabel>(QStringLiteral("upnext-count"))->text(),
              QStringLiteral("2 videos · 1h 10m"));
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("upnext-shuffle"))->isVisible());

    find<QToolButton>(QStringLiteral("upnext-clear-page"))->click();
    settle(0);
    // Clear empties the stored queue itself, so the id that had no row goes too.
    EXPECT_TRUE(library->org().upNext.isEmpty());
    EXPECT_EQ(list->findChild<QStackedWidget*>()->currentWidget()->objectName(),
              QStringLiteral("upnext-empty"));
}

TEST_F(UpNextListTest, DetailLineNamesWhatIsLeftAndWhatPlaysNext) {
    struct Case {
        double duration;
        double position;
        bool finished;
        bool first;
        const char* detail;
    };
    // Position 300 of 1200 leaves 900 s, shown as 15m left. Position 1500 lies past the end and
    // gives 0m, not a negative time. Position 1170 leaves 30 s and gives 1m, so a short rest is
    // not cut down to zero.
    const Case cases[] = {
        {1200, 0, false, false, "20m"},
        {1200, 0, false, true, "Plays next · 20m"},
        {1200, 300, false, false, "15m left"},
        {1200, 30, false, false, "20m"}, // exactly 30 s is not yet started
        {1200, 600, true, false, "20m"}, // finished: the whole length
        {1200, 1500, false, false, "0m left"},
        {1200, 1170, false, true, "Plays next · 1m left"},
    };
    for (const Case& c : cases) {
        LibraryEntry entry;
        entry.meta.duration = c.duration;
        entry.position = c.position;
        entry.finished = c.finished;
        // detail() works from the entry and the flag alone, so the entry needs neither storing nor
        // queueing.
        EXPECT_EQ(UpNextModel::detail(entry, c.first), QString::fromUtf8(c.detail))
            << c.position << " " << c.finished;
    }
}

TEST_F(UpNextListTest, RowsFollowTheQueueAndTheFirstRowChanges) {
    queue({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    show(Style::home);
    UpNextModel& rows = list->model();
    EXPECT_EQ(rows.index(0).data(UpNextModel::DetailRole).toString(),
              QStringLiteral("Plays next · 10m"));
    EXPECT_EQ(rows.index(1).data(UpNextModel::DetailRole).toString(), QStringLiteral("10m"));

    // Changes arrive as moves and removals, never a reset, so the selection
    // stays on its video.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    list->rows().selectionModel()->select(rows.index(2), QItemSelectionModel::Select);
    library->removeFromUpNext({QStringLiteral("a")});
    settle(0);
    EXPECT_EQ(rows.ids(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // b was row 1 with the text "10m". Moving up to row 0 gives it the prefix although its own
    // entry has not changed.
    EXPECT_EQ(rows.index(0).data(UpNextModel::DetailRole).toString(),
              QStringLiteral("Plays next · 10m"));
    library->playNext({QStringLiteral("c")});
    settle(0);
    EXPECT_EQ(rows.ids(), (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
    // c was selected as row 2, became row 1 when a was removed and row 0 through playNext(). The
    // selection follows because it is tied to the model's moves and removals; a model reset would
    // have cleared it.
    const auto selected = list->rows().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data(UpNextModel::IdRole).toString(), QStringLiteral("c"));
    EXPECT_EQ(resets.count(), 0);
}

// Bulk changes of a long queue reach the view in a few steps, whatever its
// length: a step per row would cost the window's thread the queue's length
// each time. The header follows, and a selected row stays on its video.
TEST_F(UpNextListTest, BulkChangesOfALongQueueArriveInAFewSteps) {
    QStringList ids;
    Library::Entries entries;
    for (int i = 0; i < 10000; ++i) {
        VideoMeta meta;
        // The number is padded to five digits, giving v00000 to v09999.
        meta.id = QStringLiteral("v%1").arg(i, 5, 10, QLatin1Char('0'));
        meta.title = QStringLiteral("Video ") + meta.id;
        meta.duration = 600;
        ids.append(meta.id);
        entries.insert(meta.id, LibraryEntry::create(meta.id, meta, clock.now()));
    }
    // The entries are handed over in one call instead of through store() 10,000 times.
    library->setEntries(std::move(entries));
    library->addToEnd(ids);
    show(Style::page);
    UpNextModel& rows = list->model();
    auto* count = find<ElidedLabel>(QStringLiteral("upnext-count"));
    ASSERT_NE(count, nullptr);

    QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&rows, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // Counts the model's signals since the last call and then clears them, so each bulk change is
    // judged alone. Resets stay out of the total and are not cleared, so the check at the end
    // covers the whole test.
    const auto steps = [&] {
        const qsizetype total =
            inserts.count() + removals.count() + moves.count() + layouts.count();
        inserts.clear();
        removals.clear();
        moves.clear();
        layouts.clear();
        return total;
    };

    list->rows().selectionModel()->select(rows.index(5000), QItemSelectionModel::Select);
    library->shuffleUpNext();
    // There is no settle() before this: the model must have caught up by the time the library call
    // returns.
    EXPECT_EQ(rows.ids(), library->org().upNext);
    EXPECT_LE(steps(), 33) << "a shuffle";
    const auto selected = list->rows().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // The queue was still in the order of ids when row 5000 was selected, so ids[5000] is the
    // video that must stay selected wherever the shuffle put it.
    EXPECT_EQ(selected.front().data(UpNextModel::IdRole).toString(), ids[5000]);

    // This takes out v00100 to v09899 and leaves the first and last hundred ids, 200 rows,
    // scattered through the shuffled order.
    library->removeFromUpNext(ids.mid(100, 9800));
    EXPECT_EQ(rows.ids(), library->org().upNext);
    EXPECT_EQ(rows.rowCount(), 200);
    // One step per run of removed rows: in the shuffled order the 200 rows
    // that stay part the removed ones into at most 201 runs.
    EXPECT_LE(steps(), 201) << "a removal of most rows";

    library->clearUpNext();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(steps(), 1) << "a clear";
    EXPECT_TRUE(count->isHidden());

    library->addToEnd(ids);
    EXPECT_EQ(rows.ids(), ids);
    EXPECT_EQ(steps(), 1) << "queueing all";
    // The expected length comes from the same formatter, so this checks the total of 6,000,000 s
    // and not how a length is written.
    EXPECT_EQ(count->text(), QStringLiteral("10000 videos · ") + fmtDuration(10000 * 600.0));

    library->playNext({ids.back()});
    EXPECT_EQ(rows.ids().first(), ids.back());
    EXPECT_EQ(steps(), 1) << "Play Next of one is one move";
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(UpNextListTest, OneDropIsOneMoveInTheStoredOrder) {
    struct Case {
        QList<int> rows;
        int before; // row the drop lands before; 5 is below the last row
        QStringList order;
    };
    const QStringList start{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QStringLiteral("e")};
    const auto ids = [](const char* text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '));
    };
    // The target row is counted in the order before the drop. For rows 0 and 2 dropped before row
    // 4, a and c leave b d e behind and go in ahead of e, which was row 4: b d a c e. The dragged
    // rows keep their order among themselves.
    const Case cases[] = {
        {{1}, 0, ids("b a c d e")},    // one row up to the top
        {{0}, 2, ids("b a c d e")},    // one row down
        {{0, 1}, 5, ids("c d e a b")}, // contiguous, to the end
        {{0, 2}, 4, ids("b d a c e")}, // not contiguous, down
        {{3, 4}, 1, ids("a d e b c")}, // contiguous, up
        {{1, 3}, 5, ids("a c e b d")}, // not contiguous, to the end
        {{2}, 2, ids("a b c d e")},    // onto itself: nothing moves
    };
    queue(start);
    show(Style::page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.join(QLatin1Char(' ')).toStdString());
        Organization org = library->org();
        // queue() ran once to store the entries; from here on just the order is put back for each
        // case.
        org.upNext = start;
        library->setOrg(org);
        // The start order is saved too, because the last case moves nothing and still compares the
        // stored order with it.
        library->saveOrganize();
        settle(0);
        // Made after the start order is back in place, so that change is not counted as part of
        // the drop.
        QSignalSpy changes(library.get(), &Library::orgChanged);
        drop(c.rows, before(c.before));
        EXPECT_EQ(library->org().upNext, c.order);
        EXPECT_EQ(storedUpNext(), c.order);
        EXPECT_EQ(list->model().ids(), c.order);
        // At most one, not exactly one, since a drop onto itself need not change the library.
        EXPECT_LE(changes.count(), 1) << "one library change per drop";
    }
}

TEST_F(UpNextListTest, DropsBetweenRowsMapToQueueOffsetsById) {
    queue({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    show(Style::home);
    // A queue id without an entry shifts the offsets; the drop still lands
    // between the rows it was made between.
    Organization org = library->org();
    org.upNext.insert(1, QStringLiteral("gone"));
    library->setOrg(org);
    settle(0);
    ASSERT_EQ(list->model().ids(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Row 1 is b, which sits at offset 2 of the queue a, gone, b, c. So c goes in at offset 2,
    // giving a, gone, c, b; taking the row number as the offset would have put c ahead of gone.
    drop({2}, before(1));
    EXPECT_EQ(library->org().upNext, (QStringList{QStringLiteral("a"), QStringLiteral("gone"),
                                                  QStringLiteral("c"), QStringLiteral("b")}));

    // The row a position lands before: upper half, lower half, below all.
    UpNextListView& view = list->rows();
    const QRect first = view.visualRect(list->model().index(0));
    EXPECT_EQ(view.dropRow(first.topLeft() + QPoint(10, 2)), 0);
    EXPECT_EQ(view.dropRow(first.bottomLeft() + QPoint(10, -2)), 1);
    // The row count, 3, stands for the place after the last row. The point near the viewport's
    // lower edge works because three rows do not fill the height.
    EXPECT_EQ(view.dropRow(QPoint(10, view.viewport()->height() - 2)), 3);

    // Data from elsewhere is no move.
    QMimeData foreign;
    // The text equals a queued id, so the refusal has to come from the kind of data and not from
    // an unknown id.
    foreign.setText(QStringLiteral("a"));
    const QStringList queued = library->org().upNext;
    EXPECT_FALSE(deliver(&foreign, before(0)));
    EXPECT_EQ(library->org().upNext, queued);
}

TEST_F(UpNextListTest, DeleteRemoveButtonAndMenuEditTheQueue) {
    queue({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
           QStringLiteral("e")});
    show(Style::page);
    UpNextListView& view = list->rows();
    view.setFocus();
    view.selectionModel()->select(list->model().index(1), QItemSelectionModel::Select);
    view.selectionModel()->select(list->model().index(3), QItemSelectionModel::Select);
    // Rows 1 and 3 are b and d. They are not adjacent, so removing one must not shift which video
    // the other stands for.
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(library->org().upNext,
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e")}));
    // The queue is now a, c, e, and row 2 is e. ClearAndSelect drops whatever selection is left,
    // so Backspace acts on that row alone.
    view.selectionModel()->select(list->model().index(2), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(library->org().upNext, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    // The remove button of the row under the pointer.
    const QRect row = view.visualRect(list->model().index(0));
    QTest::mouseMove(view.viewport(), row.center());
    // The click point is worked out from the row's rectangle by the delegate's own function, so it
    // follows the button if the layout changes.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      UpNextDelegate::removeButtonRect(row).center());
    EXPECT_EQ(library->org().upNext, QStringList{QStringLiteral("c")});

    library->addToEnd({QStringLiteral("a"), QStringLiteral("b")});
    settle(0);
    // The queue is c, a, b, so row 2 is b. The menu gets no parent, which leaves the test to
    // delete it.
    std::unique_ptr<QMenu> menu(view.rowMenu(2, nullptr));
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu),
              (QStringList{QStringLiteral("Play Now"), QStringLiteral("Move to Top"),
                           QStringLiteral("Remove from Up Next"), QStringLiteral("-"),
                           QStringLiteral("Add to Collection")}));
    item(*menu, QStringLiteral("Move to Top"))->trigger();
    EXPECT_EQ(library->org().upNext,
              (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    // A new menu is made after each change because row numbers shift: in b, c, a, row 1 is now c.
    menu.reset(view.rowMenu(1, nullptr));
    item(*menu, QStringLiteral("Remove from Up Next"))->trigger();
    EXPECT_EQ(library->org().upNext, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    // Play Now opens the video from the event loop; playing it takes it out
    // of Up Next.
    menu.reset(view.rowMenu(1, nullptr));
    item(*menu, QStringLiteral("Play Now"))->trigger();
    EXPECT_FALSE(model->entryID()) << "opened later, not inside the menu's action";
    // The opening happens later in the event loop, so the test waits for it; the queue is read
    // only after a further settle().
    ASSERT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("a"); }));
    settle();
    EXPECT_EQ(library->org().upNext, QStringList{QStringLiteral("b")});

    // A double-click does the same.
    const QRect only = view.visualRect(list->model().index(0));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, only.center() - QPoint(60, 0));
    ASSERT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("b"); }));
}

TEST_F(UpNextListTest, FooterSwitchAndRulesFormShareOneCount) {
    queue({QStringLiteral("a")});
    show(Style::home);
    // The form and the list's footer work on the same library, so a change made in one has to show
    // in the other without any direct link between them in this test.
    OfflineRulesView form(*library, {5, 10, 20});
    auto* keep = find<QCheckBox>(QStringLiteral("upnext-keep-home"));
    auto* toggle = form.findChild<QCheckBox*>(QStringLiteral("rule-upNext"));
    auto* count = form.findChild<QComboBox*>(QStringLiteral("rule-upNextCount"));
    ASSERT_TRUE(keep && toggle && count);

    keep->click();
    EXPECT_EQ(library->org().rules.upNextCount, 3);
    EXPECT_TRUE(toggle->isChecked());
    // Setting a combo box from code does not send activated(), which reports a person's choice, so
    // the signal is sent by hand.
    emit count->activated(count->findText(QStringLiteral("10")));
    EXPECT_EQ(library->org().rules.upNextCount, 10);
    EXPECT_TRUE(keep->isChecked()) << "on for any positive count";
    keep->click();
    EXPECT_EQ(library->org().rules.upNextCount, 0);
    EXPECT_FALSE(toggle->isChecked());
    // With the rule off, the box goes back to 3 and does not keep the 10 chosen before.
    EXPECT_EQ(count->currentText(), QStringLiteral("3"));
    keep->click();
    EXPECT_EQ(library->org().rules.upNextCount, 3) << "the switch writes 3, not the last choice";
    // The other direction: the form turns the rule off and the footer switch must follow.
    toggle->click();
    EXPECT_FALSE(keep->isChecked());
    EXPECT_EQ(library->roundTrip()->rules.upNextCount, 0);
}

TEST_F(UpNextListTest, AQueueChangeMovesTheRowsInSightByKey) {
    AnimationClock animations;
    queue({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    show(Style::page);
    // Lets any motion begun by showing the list run out, so that only the queue change is measured
    // below.
    animations.advance(1s);
    UpNextListView& view = list->rows();
    auto* moves = view.findChild<KeyedRowMotion*>();
    ASSERT_NE(moves, nullptr);
    const int rowHeight = view.visualRect(list->model().index(0)).height();
    library->playNext({QStringLiteral("d")});
    EXPECT_EQ(list->model().ids().first(), QStringLiteral("d")) << "the list has changed at once";
    // A step of no length brings the motion to its starting state before any time has passed.
    animations.advance(0ms);
    EXPECT_EQ(moves->changingRows(), 4);
    // An offset is the distance from a row's new place to where it is drawn. d went from row 3 to
    // row 0, so it starts three row heights down; a, b and c each moved down one row and start one
    // height up, which makes four changing rows.
    EXPECT_EQ(moves->offset(list->model().index(0)), 3 * rowHeight) << "d starts at its old place";
    EXPECT_EQ(moves->offset(list->model().index(1)), -rowHeight);
    animations.advance(Motion::quick().duration / 2);
    const int middle = moves->offset(list->model().index(0));
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 3 * rowHeight);
    // Half the duration has already passed, so a whole one more goes beyond the end, where the
    // offset must be exactly zero.
    animations.advance(Motion::quick().duration);
    EXPECT_EQ(moves->offset(list->model().index(0)), 0);
    EXPECT_FALSE(moves->isRunning());
}

} // namespace
