/*
 * Drives the Add Videos sheet through its real widgets and checks three things: what a paste turns
 * into, how its changes move, and the texts its rows show. A sheet test first gives the fake
 * engine its answers with catalogue(), then opens the sheet, waits with quiet() until no look-up
 * is left, lets the event loop settle, and reads widgets by object name. Motion tests run on two
 * separate clocks: the fixture's, which lets typed text be read, and a frame clock, which alone
 * moves animations, so a change can be examined at its very start and again part-way. The text
 * tests at the end need no sheet and call static functions of the row on hand-built items.
 */
#include "AnimationClock.h"
#include "Collect/AddItemRow.h"
#include "Collect/AddRowsView.h"
#include "Collect/AddVideosSheet.h"
#include "Collect/CollectionTokenField.h"
#include "CollectFixture.h"
#include "EngineReplies.h"
#include "Models/Formatters.h"
#include "Models/VideoKey.h"
#include "Shell/FadeInImage.h"
#include "Shell/HoverTip.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/RollingNumber.h"
#include "Shell/Symbols.h"
#include "TaskOutcome.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// A link of another site, on its www host.
QString otherWwwLink(int n) {
    return QStringLiteral("https://www.vimeo.example/") + QString::number(n);
}

// Owns the one sheet a test works on and the helpers to open it, find its widgets and wait for it.
// The sheet is built on the fixture's model, engine, clock and downloads, so anything a test puts
// in the library or the catalogue before opening is there when the sheet appears.
class SheetTest : public CollectFixture {
protected:
    // Text given here has its rows as soon as the sheet has settled, whereas text typed or set
    // later needs time on the fixture's clock first. The returned reference is valid only until
    // shown is reset or replaced, so a test that opens a second sheet must not keep using the
    // first reference.
    AddVideosSheet& open(const QString& initial = {}) {
        shown = std::make_unique<AddVideosSheet>(*model, *engine, clock, downloads.get(), initial,
                                                 nullptr);
        shown->show();
        settle();
        return *shown;
    }
    // Looks a widget up by object name anywhere under the sheet and gives null when the name or
    // the type does not match. Tests assert the pointers they depend on, and a renamed widget
    // fails there.
    template <class T> T* find(const char* name) const {
        return shown->findChild<T*>(QString::fromLatin1(name));
    }
    // Returns true once no title is being peeked and no row is looking or waiting, and false if
    // waitUntil gives up, so callers wrap it in ASSERT_TRUE. An empty list counts as quiet: called
    // before typed text has been read, it returns at once and proves nothing.
    bool quiet() {
        return waitUntil([this] {
            if (shown->model().peeking())
                return false;
            for (const AddItem& row : shown->model().items()) {
                // A row still queued for its turn is in the Waiting state, which isLooking() does
                // not cover, so both are tested. Without the second test a long paste could seem
                // finished while rows are still queued.
                if (row.isLooking() || std::holds_alternative<AddItem::Waiting>(row.state))
                    return false;
            }
            return true;
        });
    }
    // Destroys the sheet while the whole fixture still stands. This matters most for
    // SheetMotionTest: its members are destroyed before this class's, so a sheet left in shown
    // would outlive the reduced flag its callback reads and the frame clock its animations run on.
    void TearDown() override {
        shown.reset();
        settle(0);
    }

    // Null until open() or openWith() runs and again after a reset; find() and quiet() dereference
    // it without checking.
    std::unique_ptr<AddVideosSheet> shown;
};

TEST_F(SheetTest, FromPastedTextToTheLibrary) {
    // The expected totals come from these replies: Alpha lasts 600 s, which is 10 minutes, and the
    // playlist's one video adds 5, giving the "2 videos · 15m" checked below.
    catalogue({{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "Alpha", 600)}}},
               {playlist("PL1").toStdString(), {{"result", listReply("Mix", {videoB})}}}});
    AddVideosSheet& sheet = open();
    auto* links = find<QPlainTextEdit>("add-links");
    auto* confirm = find<QPushButton>("add-confirm");
    ASSERT_TRUE(links && confirm && find<QPushButton>("add-cancel") &&
                find<QWidget>("add-upnext") && find<QLineEdit>("add-collection"));
    EXPECT_FALSE(sheet.rowsArea()->isVisible());
    EXPECT_EQ(confirm->text(), QStringLiteral("Add Videos"));
    EXPECT_FALSE(confirm->isEnabled());
    // Being the default button is what makes Return risky in this dialog: a field that let the key
    // through would press Add and close the sheet. The two Return checks below guard against that,
    // one for the links and one for the collection field.
    EXPECT_TRUE(confirm->isDefault());

    links->setFocus();
    QTest::keyClicks(links, videoA);
    QTest::keyClick(links, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible()) << "Return in the links is a new line";
    QTest::keyClicks(links, playlist("PL1"));
    EXPECT_EQ(links->toPlainText(), videoA + QStringLiteral("\n") + playlist("PL1"));
    // Typed text is read only after a pause, so 450 ms go by on the fixture's clock before quiet()
    // is asked. Without this step the list would still be empty and quiet() would return true
    // straight away.
    advance(450ms);
    ASSERT_TRUE(quiet());
    settle();
    EXPECT_TRUE(sheet.rowsArea()->isVisible());
    ASSERT_TRUE(sheet.row(videoA) && sheet.row(playlist("PL1")));
    EXPECT_EQ(sheet.row(videoA)->titleLabel()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Add 2 Videos"));
    EXPECT_EQ(find<QLabel>("add-summary")->text(), QStringLiteral("2 videos · 15m"));
    ASSERT_TRUE(confirm->isEnabled());

    auto* field = find<QLineEdit>("add-collection");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add or create…"));
    QTest::keyClicks(field, QStringLiteral("Evening"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible()) << "Return in the field must not press Add";
    // The field is cleared once the name has become a chip, and its placeholder goes too, since
    // the chip now says what the placeholder was there to explain.
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->placeholderText(), QString());
    // The collection exists before anything has been added, which is why closing the sheet with
    // Escape later leaves it behind, empty.
    ASSERT_EQ(library->userCollections().size(), 1u) << "made at once";
    settle();
    EXPECT_EQ(find<CollectionTokenField>("add-collections")->chipNames(),
              QStringList{QStringLiteral("Evening")});

    find<QToolButton>("add-upnext-1")->click();
    find<QCheckBox>("add-download")->click();
    EXPECT_TRUE(find<QLabel>("add-size-note")->isVisibleTo(&sheet));
    EXPECT_TRUE(find<QLabel>("add-size-note")->text().startsWith(QStringLiteral("About ")));
    confirm->click();
    settle();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    // Both the queue and the download requests follow the order of the pasted lines, with a
    // playlist's videos in the place of its line: videoA from the first line, then videoB from
    // PL1.
    EXPECT_EQ(library->org().upNext, (QStringList{videoA, videoB}));
    EXPECT_EQ(library->org().requested, (QStringList{videoA, videoB}));
    const std::vector<VideoCollection> all = library->userCollections();
    ASSERT_EQ(all.size(), 2u);
    // The chosen collection takes every added video, while the one made from the playlist takes
    // only that playlist's own. So videoB ends up in both Evening and Mix, and videoA in Evening
    // alone.
    EXPECT_EQ(all[0].videos, (QStringList{videoA, videoB}));
    EXPECT_EQ(all[1].name, QStringLiteral("Mix"));
    EXPECT_EQ(all[1].videos, QStringList{videoB});
}

TEST_F(SheetTest, EscapeClosesWithoutAddingAndKeepsCollectionsTheFieldMade) {
    catalogue({{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "Alpha", 600)}}}});
    AddVideosSheet& sheet = open(videoA);
    ASSERT_TRUE(quiet());
    auto* field = find<QLineEdit>("add-collection");
    QTest::keyClicks(field, QStringLiteral("Kept"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(library->contains(videoA));
    // Escape drops the videos but does not undo the collection, which was created when Return was
    // pressed in the field. It stays with no videos in it.
    ASSERT_EQ(library->userCollections().size(), 1u);
    EXPECT_TRUE(library->userCollections()[0].videos.isEmpty());
}

TEST_F(SheetTest, TheMenuOffersOnlyCollectionsWithoutAChipAndKeepsAmpersands) {
    library->createCollection(QStringLiteral("Rock & Roll"));
    const QUuid talks = library->createCollection(QStringLiteral("Talks"));
    open();
    shown->model().chooseCollection(talks);
    settle();
    QToolButton* button = find<QToolButton>("add-collection-menu");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property(symbolProperty).toString(), QStringLiteral("chevron.down"));
    QMenu* menu = button->menu();
    // The menu is never popped up here, so the signal that normally comes before showing it is
    // sent by hand, and the titles are read after it.
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->text());
    // Qt takes a single ampersand in an action's text as the mark of a shortcut letter and does
    // not draw it, so the name has to be doubled in the menu. The chip made from the same action
    // must carry the plain name again. Talks is left out because it already has a chip.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Watch Later"), QStringLiteral("Rock && Roll")}));
    menu->actions()[1]->trigger();
    settle();
    EXPECT_EQ(find<CollectionTokenField>("add-collections")->chipNames(),
              (QStringList{QStringLiteral("Talks"), QStringLiteral("Rock & Roll")}));
    auto* remove = shown->findChildren<QToolButton*>(QStringLiteral("add-chip-remove")).at(0);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Remove Talks"));
    remove->click();
    settle();
    EXPECT_EQ(shown->model().collections().size(), 1u);
}

TEST_F(SheetTest, AListRowChoosesItsVideosWhileTitlesAreLookedUp) {
    // The stored name differs from the playlist's title only in case. The row must still offer to
    // add to the existing collection, as the group box text checked below shows, and not to make a
    // second one.
    library->createCollection(QStringLiteral("MIX"));
    catalogue({{playlist("PL1").toStdString(),
                {{"result", listReply("Mix", {videoA, videoB}, {otherWwwLink(1)})}}}},
              // Slow enough that the titles are still being looked up through the
              // checks below, however busy the machine.
              {{"peek",
                {{"delay", 3.0},
                 {"result",
                  {{"videos", json::Value::array({peekRow(otherWwwLink(1), "77", "Seen")})}}}}}});
    AddVideosSheet& sheet = open(playlist("PL1"));
    // Waits for the peek to begin, not for quiet(): everything up to the next quiet() depends on
    // the third title still being unknown.
    ASSERT_TRUE(waitUntil([&] { return shown->model().peeking(); }));
    settle();
    AddItemRow* row = sheet.row(playlist("PL1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Mix"));
    // The unconfirmed entry is counted as a video but brings no length: two videos of 5 minutes
    // each make the 10 minutes. The summary at the bottom splits the same three picks into "2
    // videos" and "looking up 1…".
    EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("Playlist · Owner · 3 videos · 10m"));
    EXPECT_EQ(row->groupBox()->text(), QStringLiteral("Add to collection “Mix”"));
    EXPECT_TRUE(row->groupBox()->isChecked());
    EXPECT_EQ(row->badge()->text(), QStringLiteral("3"));
    QToolButton* choose = row->findChild<QToolButton*>(QStringLiteral("add-choose"));
    // isVisibleTo(row) asks whether the button would show if the row did, so the answer does not
    // depend on where the row is or on its ancestors being visible.
    ASSERT_TRUE(choose && choose->isVisibleTo(row));
    EXPECT_EQ(choose->text(), QStringLiteral("3 of 3"));
    EXPECT_EQ(HoverTip::of(*choose)->text(), QStringLiteral("Choose which videos to add"));
    EXPECT_EQ(choose->accessibleName(), QStringLiteral("Choose videos, 3 of 3 chosen"));
    EXPECT_FALSE(row->checklist()->isVisibleTo(row));
    EXPECT_FALSE(find<QPushButton>("add-confirm")->isEnabled()) << "a pick is unconfirmed";
    EXPECT_EQ(find<QLabel>("add-summary")->text(),
              QStringLiteral("2 videos · 10m · looking up 1…"));

    choose->click();
    settle();
    EXPECT_EQ(HoverTip::of(*choose)->text(), QStringLiteral("Hide the videos"));
    ASSERT_TRUE(row->checklist()->isVisibleTo(row));
    EXPECT_TRUE(row->lookingUpTitles()->isVisibleTo(row));
    ASSERT_EQ(row->entries().size(), 3u);
    row->findChild<QPushButton*>(QStringLiteral("add-select-none"))->click();
    settle();
    EXPECT_EQ(row->badge()->text(), QStringLiteral("0"));
    EXPECT_EQ(choose->text(), QStringLiteral("0 of 3"));
    // Clicking the second entry after Select None leaves exactly videoB picked, which shows that
    // entries keep the order of the listing and that the widget writes through to the model's set.
    row->entries()[1]->click();
    settle();
    EXPECT_EQ(shown->model().item(playlist("PL1"))->picked, std::set<QString>{videoB});

    // The earlier choice is made while the peek is running and then the titles arrive; the same
    // row widget and its three entries are used on both sides of this wait, so the reply must
    // update them in place.
    ASSERT_TRUE(quiet());
    settle();
    EXPECT_FALSE(row->lookingUpTitles()->isVisibleTo(row));
    ASSERT_EQ(row->entries().size(), 3u);
    const auto details = row->findChildren<QLabel*>(QStringLiteral("add-entry-detail"));
    ASSERT_EQ(details.size(), 3);
    // This length comes from the peek reply alone; the listing gave none for the third entry.
    EXPECT_EQ(details[2]->text(), QStringLiteral("Vimeo · 2:00"));
    row->findChild<QPushButton*>(QStringLiteral("add-select-all"))->click();
    settle();
    EXPECT_EQ(choose->text(), QStringLiteral("3 of 3"));
    // Add becomes available only now, with all three picked, because the third pick has been
    // confirmed. With the same three picked before the peek ended it was disabled.
    EXPECT_TRUE(find<QPushButton>("add-confirm")->isEnabled());
}

TEST_F(SheetTest, RowsStillLookingUpOrFailedShowTheirLine) {
    catalogue(
        {{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "Alpha", 60)}, {"delay", 2.0}}}});
    // One line of each kind: the 2-second delay keeps the first row looking during the checks
    // below, while the second fails on its own text and needs no engine.
    AddVideosSheet& sheet = open(videoA + QStringLiteral("\nnot a link"));
    settle();
    AddItemRow* looking = sheet.row(videoA);
    ASSERT_TRUE(looking);
    EXPECT_EQ(looking->detailLabel()->text(), QStringLiteral("Looking up…"));
    EXPECT_EQ(find<QLabel>("add-summary")->text(), QStringLiteral("Looking up…"));
    AddItemRow* failed = sheet.row(QStringLiteral("not a link"));
    EXPECT_EQ(failed->detailLabel()->text(), QStringLiteral("Not a link to a video or a web page"));
    EXPECT_EQ(failed->findChild<QLabel*>(QStringLiteral("add-status"))
                  ->property(symbolProperty)
                  .toString(),
              QStringLiteral("exclamationmark.triangle.fill"));
    // The row pointer taken before this wait is used after it, so a look-up that ends has to
    // change the existing row and not replace it.
    ASSERT_TRUE(quiet());
    settle();
    EXPECT_EQ(looking->detailLabel()->text(), QStringLiteral("Channel · 1:00"));
    EXPECT_EQ(looking->findChild<QLabel*>(QStringLiteral("add-status"))->accessibleName(),
              QStringLiteral("Found"));
}

TEST_F(SheetTest, ThousandsOfLinesMakeRowsOnlyNearWhatIsInSight) {
    // Lines that are no links fail at once, without the engine; a playlist
    // far down keeps its open checklist while its row is dropped and made
    // again.
    catalogue({{playlist("PL1").toStdString(), {{"result", listReply("Mix", {videoA, videoB})}}}});
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines.append(QStringLiteral("not a link %1").arg(i));
    // Inserting the playlist makes 2001 lines and puts it far outside the rows first made. The
    // last line is then "not a link 1999".
    lines.insert(1500, playlist("PL1"));
    AddVideosSheet& sheet = open(lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(quiet());
    settle();
    AddRowsView& list = *sheet.rowsArea();
    ASSERT_EQ(shown->model().items().size(), 2001u);
    const int made = static_cast<int>(list.madeRows().size());
    EXPECT_GT(made, 0);
    // The bound is loose on purpose and far from 2001: it catches a list that makes a widget for
    // every line without depending on the exact row height or on how far beyond the viewport rows
    // are prepared.
    EXPECT_LT(made, 60) << "rows are made only near the viewport";
    ASSERT_TRUE(sheet.row(lines.first()));
    EXPECT_FALSE(sheet.row(lines.last()));
    EXPECT_EQ(list.height(), AddVideosSheet::listHeight);

    // Rows lie one under the other with a divider between them.
    AddItemRow* first = sheet.row(lines[0]);
    AddItemRow* second = sheet.row(lines[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->geometry().top(), 0);
    // QRect::bottom() is the last pixel inside the rectangle, one less than top plus height. A row
    // 50 pixels high at 0 has its bottom at 49, so the divider starts at 50, which is where the
    // extra 1 comes from.
    EXPECT_EQ(second->geometry().top(), first->geometry().bottom() + 1 + AddRowsView::dividerHeight);
    EXPECT_EQ(list.rowTop(lines[1]), second->geometry().top());
    // A lower bound only: the dividers and the taller playlist row come on top of 2001 plain rows.
    EXPECT_GE(list.contentHeight(), 2001 * first->height());

    // The playlist has no row widget near the viewport at this point, so the expansion can only be
    // recorded in the model. The row made later, after scrolling to it, has to pick it up from
    // there.
    shown->model().setExpanded(playlist("PL1"), true);
    list.scrollToRow(lines.last());
    settle();
    AddItemRow* last = sheet.row(lines.last());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->detailLabel()->text(), QStringLiteral("Not a link to a video or a web page"));
    // Maps the row into the viewport's coordinates, because its own geometry is relative to the
    // scrolled content. The whole rectangle must fit, not just its top edge.
    const QRect inSight(last->mapTo(list.viewport(), QPoint()), last->size());
    EXPECT_TRUE(list.viewport()->rect().contains(inSight)) << "scrolled into sight";
    EXPECT_FALSE(sheet.row(lines.first())) << "a row far out of sight is dropped";
    EXPECT_LT(static_cast<int>(list.madeRows().size()), 60);

    list.scrollToRow(playlist("PL1"));
    settle();
    AddItemRow* mix = sheet.row(playlist("PL1"));
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->titleLabel()->text(), QStringLiteral("Mix"));
    EXPECT_TRUE(mix->checklist()->isVisibleTo(mix)) << "the row's state lives in the model";
    EXPECT_EQ(mix->entries().size(), 2u);
    // A row made again while expanded must get the height its checklist needs at the current
    // width, or the rows below it would lie over it.
    EXPECT_EQ(mix->height(), mix->heightForWidth(list.viewport()->width()));
    // An open checklist lets the list grow to its larger limit; with none open it was held at
    // listHeight above.
    EXPECT_EQ(list.height(), AddVideosSheet::expandedListHeight);
    EXPECT_EQ(find<QLabel>("add-summary")->text(), QStringLiteral("2 videos · 10m"));
}

// Rows coming and going, on the virtual animation clock.
class SheetMotionTest : public SheetTest {
protected:
    // Like open(), with a callback that tells the sheet whether to reduce motion. The callback
    // reads the flag whenever it is asked, so the flag is set before the sheet is built and
    // changing it later would affect a sheet that is still alive.
    AddVideosSheet& openWith(const QString& initial, bool reduce) {
        reduced = reduce;
        shown = std::make_unique<AddVideosSheet>(*model, *engine, clock, downloads.get(), initial,
                                                 nullptr, [this] { return reduced; });
        shown->show();
        settle();
        return *shown;
    }
    // The overlays playing a row's change, coming in or going out.
    std::vector<PresenceTransition*> playing(bool inserting) const {
        // Only the list's content widget is searched, so this finds the overlays of rows and not
        // the one that fades the whole list, which lies directly on the sheet. Hidden overlays are
        // left out, as they no longer play.
        std::vector<PresenceTransition*> found;
        for (PresenceTransition* overlay : shown->rowsArea()->widget()->findChildren<PresenceTransition*>())
            if (overlay->inserting() == inserting && overlay->isVisible())
                found.push_back(overlay);
        return found;
    }
    // Sets the text and lets the sheet read it. Only the fixture's clock moves, so on return the
    // change is made but its animations stand at their first frame; each test then steps the
    // frames clock itself.
    void retype(const QString& text) {
        shown->model().setText(text);
        advance(450ms);
    }
    // Read by the sheet's callback through this, so it must outlive the sheet; TearDown() sees to
    // that.
    bool reduced = false;
    // Animations stand still unless a test advances this clock, which is why exact values such as
    // a presence of 0 can be expected right after a change, however slow the machine.
    AnimationClock frames;
};

TEST_F(SheetMotionTest, ANewRowComesInAndARowTakenOutFadesOut) {
    const QString one = QStringLiteral("not a link 1");
    const QString two = QStringLiteral("not a link 2");
    AddVideosSheet& sheet = openWith(one, false);
    // Runs out whatever opening the sheet may have started, so that the animations found after the
    // next change belong to that change.
    frames.advance(1s);
    EXPECT_TRUE(playing(true).empty()) << "the rows the sheet opens with do not play";

    retype(one + QStringLiteral("\n") + two);
    AddItemRow* added = sheet.row(two);
    ASSERT_TRUE(added);
    // PresenceTransition::of() gives the overlay playing for a widget, or null when there is none.
    // The overlay goes away when it ends, so the test asks again after the full second and does
    // not keep using the old pointer.
    PresenceTransition* coming = PresenceTransition::of(*added);
    ASSERT_NE(coming, nullptr) << "the change has happened: the row is there, its picture plays";
    EXPECT_EQ(coming->presence(), 0);
    EXPECT_EQ(PresenceTransition::of(*sheet.row(one)), nullptr) << "a row that stayed does not";
    frames.advance(60ms);
    const double middle = coming->presence();
    EXPECT_GT(middle, 0.2);
    EXPECT_LT(middle, 1.0);
    frames.advance(1s);
    EXPECT_EQ(PresenceTransition::of(*added), nullptr);

    // Keeping only the second line removes the first row. Its widget can no longer be looked up,
    // so the outgoing overlay has to be found through playing(false).
    retype(two);
    EXPECT_FALSE(sheet.row(one)) << "gone from the list at once";
    ASSERT_EQ(playing(false).size(), 1u);
    PresenceTransition* going = playing(false).front();
    EXPECT_EQ(going->presence(), 1);
    frames.advance(60ms);
    EXPECT_LT(going->presence(), 0.8);
    frames.advance(1s);
    EXPECT_TRUE(playing(false).empty());
}

TEST_F(SheetMotionTest, UnderReduceMotionARowOnlyFades) {
    const QString one = QStringLiteral("not a link 1");
    AddVideosSheet& sheet = openWith(one, true);
    frames.advance(1s);
    retype(one + QStringLiteral("\nnot a link 2"));
    AddItemRow* added = sheet.row(QStringLiteral("not a link 2"));
    ASSERT_TRUE(added);
    PresenceTransition* coming = PresenceTransition::of(*added);
    ASSERT_NE(coming, nullptr);
    frames.advance(90ms);
    EXPECT_NEAR(coming->presence(), 0.5, 0.06) << "the ease-in-out of 0.18 s is half-way";
    // With the 90 ms before it this makes 190 ms, just past the 180 ms fade, so the overlay must
    // have ended.
    frames.advance(100ms);
    EXPECT_EQ(PresenceTransition::of(*added), nullptr);
}

TEST_F(SheetMotionTest, OnlyTheRowsInSightOfALongPastePlay) {
    QStringList lines;
    for (int i = 0; i < 500; ++i)
        lines.append(QStringLiteral("not a link %1").arg(i));
    openWith(lines.first(), false);
    frames.advance(1s);
    retype(lines.join(QLatin1Char('\n')));
    // The first line was there before, so 499 rows are new, yet only those in the viewport may get
    // an overlay. The lower bound keeps the test from passing with no animation at all.
    const std::size_t comingIn = playing(true).size();
    EXPECT_GT(comingIn, 0u);
    EXPECT_LE(comingIn, 6u) << "a 220-point list shows a handful of rows";
    frames.advance(1s);
    EXPECT_TRUE(playing(true).empty());
}

// The rows around a change glide to their new places on the sheet's spring,
// and the list's edge with them.
TEST_F(SheetMotionTest, RowsAroundANewRowGlideAndTheListFollows) {
    const QString one = QStringLiteral("not a link 1");
    const QString three = QStringLiteral("not a link 3");
    AddVideosSheet& sheet = openWith(one + QStringLiteral("\n") + three, false);
    frames.advance(1s);
    AddRowsView& list = *sheet.rowsArea();
    const int wasTop = sheet.row(three)->y();
    const int wasHeight = list.height();

    retype(one + QStringLiteral("\nnot a link 2\n") + three);
    AddItemRow* moved = sheet.row(three);
    ASSERT_TRUE(moved);
    // rowTop() is where the layout puts the row and y() is where its widget is drawn. During a
    // glide the two differ, and the difference shrinks to 0; the checks below compare them at the
    // start, part-way and at rest.
    const int place = list.rowTop(three);
    ASSERT_GT(place, wasTop) << "its place is lower at once";
    EXPECT_EQ(moved->y(), wasTop) << "but it is drawn where it was";
    EXPECT_EQ(list.height(), wasHeight);
    EXPECT_EQ(list.glideOffset(one), 0) << "the row above stays";
    frames.advance(80ms);
    EXPECT_GT(moved->y(), wasTop);
    EXPECT_LT(moved->y(), place);
    EXPECT_GT(list.height(), wasHeight);
    const int middleHeight = list.height();
    frames.advance(1s);
    EXPECT_EQ(moved->y(), place);
    EXPECT_EQ(list.gliding(), 0);
    EXPECT_GT(list.height(), middleHeight);
    // The height at rest is the content plus the frame's width at the top and the bottom. With a
    // frame 1 pixel wide and 100 pixels of content, that is 102.
    EXPECT_EQ(list.height(), list.contentHeight() + 2 * list.frameWidth());
}

TEST_F(SheetMotionTest, AnInterruptedGlideTurnsFromWhereItIs) {
    const QString one = QStringLiteral("not a link 1");
    const QString three = QStringLiteral("not a link 3");
    AddVideosSheet& sheet = openWith(one + QStringLiteral("\n") + three, false);
    frames.advance(1s);
    retype(one + QStringLiteral("\nnot a link 2\n") + three);
    AddItemRow* moved = sheet.row(three);
    ASSERT_TRUE(moved);
    frames.advance(60ms);
    const int drawn = moved->y();
    ASSERT_LT(drawn, sheet.rowsArea()->rowTop(three)) << "still on its way";

    retype(three); // the two rows above it go: its place is now the top
    ASSERT_EQ(sheet.row(three), moved) << "the row keeps its widget";
    EXPECT_EQ(moved->y(), drawn) << "no jump: it turns round where it is";
    EXPECT_EQ(sheet.rowsArea()->rowTop(three), 0);
    // The row was moving down and its place is now above it, so it has to come back up without
    // reaching 0 within these 60 ms.
    frames.advance(60ms);
    EXPECT_LT(moved->y(), drawn);
    EXPECT_GT(moved->y(), 0);
    frames.advance(1s);
    EXPECT_EQ(moved->y(), 0);
}

TEST_F(SheetMotionTest, UnderReduceMotionRowsTakeTheirPlacesAtOnce) {
    const QString one = QStringLiteral("not a link 1");
    const QString three = QStringLiteral("not a link 3");
    AddVideosSheet& sheet = openWith(one + QStringLiteral("\n") + three, true);
    frames.advance(1s);
    retype(one + QStringLiteral("\nnot a link 2\n") + three);
    AddRowsView& list = *sheet.rowsArea();
    EXPECT_EQ(sheet.row(three)->y(), list.rowTop(three));
    EXPECT_EQ(list.gliding(), 0);
    EXPECT_EQ(list.height(), list.contentHeight() + 2 * list.frameWidth());
    ASSERT_EQ(playing(true).size(), 1u) << "the new row still fades in";
    // An empty offset means the overlay does not travel: it only changes opacity, which is what
    // Reduce Motion allows.
    EXPECT_EQ(playing(true).front()->change().offset, QPointF());
}

TEST_F(SheetMotionTest, InALongListOnlyTheRowsInSightGlide) {
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines.append(QStringLiteral("not a link %1").arg(i));
    AddVideosSheet& sheet = openWith(lines.join(QLatin1Char('\n')), false);
    frames.advance(1s);
    AddRowsView& list = *sheet.rowsArea();
    const int made = static_cast<int>(list.madeRows().size());
    ASSERT_GT(made, 6) << "rows are made a page beyond what is in sight";

    // Taking out the first line moves the place of every remaining row up, which makes this the
    // widest change a glide can meet. The count must still stay near what the viewport holds.
    lines.removeFirst();
    retype(lines.join(QLatin1Char('\n')));
    const int gliding = list.gliding();
    EXPECT_GT(gliding, 0);
    EXPECT_LE(gliding, 7) << "a 220-point list shows a handful of rows";
    for (AddItemRow* row : list.madeRows()) {
        const QRect inSight(row->mapTo(list.viewport(), QPoint()), row->size());
        // The 60-pixel margin leaves out rows just under the viewport's edge, since these may be
        // moving up into sight and so may glide. Rows further down must already be drawn at their
        // place.
        if (inSight.top() > list.viewport()->height() + 60) {
            EXPECT_EQ(row->y(), list.rowTop(row->line())) << "out of sight: at its place at once";
        }
    }
    frames.advance(1s);
    EXPECT_EQ(list.gliding(), 0);
}

// The whole list opens from nothing and closes to nothing on the quick
// spring as it fades, and the options below glide with its edge; a new line
// while it closes opens it again from where it is. Under Reduce Motion the
// options take their place at once and the list's picture fades over them.
TEST_F(SheetMotionTest, TheListOpensAndClosesWithTheOptionsGlidingBelow) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "Reduce Motion" : "motion");
        AddVideosSheet& sheet = openWith(QString(), reduce);
        frames.advance(1s);
        AddRowsView& list = *sheet.rowsArea();
        QWidget* options = find<QWidget>("add-upnext");
        ASSERT_TRUE(options);
        // Mapped to the sheet, because the options' own y() is relative to their parent and might
        // not show that a container moved.
        const auto optionsTop = [&] { return options->mapTo(&sheet, QPoint()).y(); };
        const int closedTop = optionsTop();
        const auto partWay = reduce ? 90ms : 48ms;
        // Both figures are the progress expected at partWay. The 180 ms fade is at 0.5 after 90
        // ms; the spring is computed with the application's own function, whose last argument is
        // the same 48 ms in seconds.
        const double expected = reduce ? 0.5 : Motion::springStep(0.22, 0.85, 0.048);

        retype(QStringLiteral("not a link"));
        EXPECT_TRUE(list.isVisible()) << "the list is there at once";
        EXPECT_TRUE(playing(true).empty()) << "its rows come in with it";
        const int open = list.contentHeight() + 2 * list.frameWidth();
        // A closed list takes no room at all, not even the gap of 14 beneath it. So opening one
        // that is 100 pixels high moves the options down by 114.
        const int openTop = closedTop + open + 14;
        if (reduce) {
            PresenceTransition* coming = PresenceTransition::of(list);
            ASSERT_NE(coming, nullptr);
            EXPECT_EQ(coming->change().scale, 1);
            EXPECT_EQ(list.height(), open) << "at its height at once";
            EXPECT_EQ(optionsTop(), openTop);
            frames.advance(partWay);
            EXPECT_NEAR(coming->presence(), expected, 0.06);
        } else {
            EXPECT_EQ(sheet.listFade(), 0);
            EXPECT_EQ(list.height(), 0) << "it opens from nothing";
            EXPECT_EQ(optionsTop(), closedTop);
            frames.advance(partWay);
            EXPECT_NEAR(sheet.listFade(), expected, 0.04) << "it fades in as it opens";
            EXPECT_NEAR(list.height(), open * expected, 2);
            EXPECT_EQ(optionsTop(), closedTop + list.height() + 14) << "the options glide with it";
            // What is let in of it is drawn as the list looks, faded: no
            // darker than the sheet behind it, nearly.
            const QRect shownPart(list.mapTo(&sheet, QPoint()), list.size());
            // Averages the lightness of the part let in so far. With a background lightness of 240
            // the average must exceed 192, which an area left black or not yet painted would pull
            // it below.
            const QImage picture = sheet.grab(shownPart).toImage();
            const int ground = sheet.palette().color(QPalette::Window).lightness();
            double lightness = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    lightness += picture.pixelColor(x, y).lightness();
            EXPECT_GT(lightness / (picture.width() * picture.height()), ground * 0.8);
        }
        frames.advance(1s);
        EXPECT_EQ(list.height(), open);
        EXPECT_EQ(optionsTop(), openTop);
        EXPECT_EQ(sheet.listFade(), 1);
        EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("add-rows-veil"))->isVisible())
            << "at rest it draws plainly";

        retype(QString());
        const auto overlays = [&sheet] {
            // The closing picture is a direct child of the sheet because the list itself is
            // already hidden, and a child of a hidden widget would not be seen. Searching direct
            // children only also keeps row overlays out of the count.
            return sheet.findChildren<PresenceTransition*>(QString(), Qt::FindDirectChildrenOnly);
        };
        if (reduce) {
            EXPECT_FALSE(list.isVisible()) << "gone at once";
            EXPECT_EQ(optionsTop(), closedTop);
            ASSERT_EQ(overlays().size(), 1);
            frames.advance(partWay);
            EXPECT_NEAR(overlays().front()->presence(), 1 - expected, 0.06);
            frames.advance(1s);
            EXPECT_TRUE(overlays().empty());
        } else {
            EXPECT_TRUE(list.isVisible()) << "it stays while it closes";
            frames.advance(partWay);
            const int closing = list.height();
            EXPECT_NEAR(closing, open * (1 - expected), 2);
            EXPECT_NEAR(sheet.listFade(), 1 - expected, 0.04) << "it fades out as it closes";
            // The gap closes last: it stays 14 while the list is taller than that and then shrinks
            // with it. A list at 40 puts the options 54 below their closed place and one at 10
            // puts them 20 below, so nothing jumps when the list is finally hidden.
            EXPECT_EQ(optionsTop(), closedTop + closing + std::min(closing, 14));
            // A line typed again while it closes: it opens from where it is.
            retype(QStringLiteral("not a link"));
            EXPECT_EQ(list.height(), closing) << "no jump";
            frames.advance(16ms);
            EXPECT_GT(list.height(), closing);
            frames.advance(1s);
            EXPECT_EQ(list.height(), open);
            // Closes the list once more and lets it finish, as the check after both branches
            // expects the options at their closed place.
            retype(QString());
            frames.advance(1s);
            EXPECT_FALSE(list.isVisible()) << "hidden once it has closed";
        }
        EXPECT_EQ(optionsTop(), closedTop);
        // Ends this sheet before the next pass changes the reduced flag, which its callback would
        // otherwise read, and before another sheet is opened on the same model.
        shown.reset();
    }
}

// The choose button's chevron turns over with the checklist on the short
// ease-out, from where it is when clicked again part-way; under Reduce
// Motion the two ends cross-fade on the fade instead.
TEST_F(SheetMotionTest, TheChevronTurnsOverWithTheChecklist) {
    catalogue({{playlist("PL1").toStdString(),
                {{"result", listReply("Mix", {videoA, videoB})}}}});
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "Reduce Motion" : "motion");
        AddVideosSheet& sheet = openWith(playlist("PL1"), reduce);
        ASSERT_TRUE(quiet());
        settle(0);
        frames.advance(2s);
        AddItemRow* row = sheet.row(playlist("PL1"));
        ASSERT_TRUE(row);
        QToolButton& choose = *row->chooseButton();
        const auto picture = [&choose] { return choose.icon().pixmap(QSize(12, 12)).toImage(); };
        // Where the chevron's ink sits, top to bottom: the arms of a "v"
        // above its middle, of a "^" below.
        const auto inkHeight = [](const QImage& image) {
            double mass = 0;
            double moment = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const double ink = image.pixelColor(x, y).alphaF();
                    mass += ink;
                    moment += ink * (y + 0.5);
                }
            return mass > 0 ? moment / mass : -1;
        };
        const QImage down = picture();
        EXPECT_EQ(row->chevronTurn(), 0);

        choose.click();
        // Lets the click's queued work run without moving the frame clock, so the model is already
        // expanded while the turn is still exactly 0.
        settle(0);
        EXPECT_TRUE(sheet.model().item(playlist("PL1"))->expanded) << "open at once";
        EXPECT_EQ(row->chevronTurn(), 0);
        frames.advance(75ms);
        // Half its time: the ease-out is three quarters of the way, the
        // fade's ease-in-out not yet half.
        const double expected = reduce ? 2 * (75.0 / 180) * (75.0 / 180) : 0.75;
        // The ease-out is at half its time, and 1 - 0.5² gives 0.75. The fade is at 75/180, about
        // 0.417, still in its first half, where 2t² gives about 0.35.
        EXPECT_NEAR(row->chevronTurn(), expected, 0.06);
        const QImage partWay = picture();
        EXPECT_NE(partWay, down) << "drawn as it turns";
        frames.advance(1s);
        EXPECT_EQ(row->chevronTurn(), 1);
        const QImage up = picture();
        EXPECT_NE(up, down);
        EXPECT_NE(partWay, up);
        EXPECT_NEAR(inkHeight(up), 12 - inkHeight(down), 0.5) << "upside down";
        // Needed beside the mirror check: a shape with its ink centred at 6 would satisfy 12 - 6 =
        // 6 without having turned over.
        EXPECT_GT(std::abs(inkHeight(up) - inkHeight(down)), 0.5);

        choose.click();
        settle(0);
        // Part-way back to closed. The next click reverses it again, so the turn must continue
        // upward from the value read here and not restart from either end.
        frames.advance(48ms);
        const double reached = row->chevronTurn();
        ASSERT_LT(reached, 1);
        choose.click();
        settle(0);
        EXPECT_EQ(row->chevronTurn(), reached) << "no jump when clicked again";
        frames.advance(16ms);
        EXPECT_GT(row->chevronTurn(), reached);
        frames.advance(1s);
        EXPECT_EQ(row->chevronTurn(), 1);
        shown.reset();
    }
}

// A row whose look-up ends: its spinner fades out while the found symbol
// fades in, growing from 0.4 of its size about its centre, in place.
TEST_F(SheetMotionTest, TheTrailingControlChangesOnTheBouncySpring) {
    // The symbol grows only when motion is allowed; a scale of 1 under Reduce Motion leaves a
    // plain cross-fade. The durations differ as well, hence a separate middle value for each.
    const struct {
        bool reduce;
        double scale;
        double middle; // the symbol's presence 100 ms in
    } cases[] = {{false, 0.4, 0.65}, {true, 1.0, 0.6}};
    for (const auto& motion : cases) {
        SCOPED_TRACE(motion.reduce ? "Reduce Motion" : "motion");
        catalogue({{videoA.toStdString(),
                    {{"result", hlsVideoReply(videoA, "Alpha", 60)}, {"delay", 0.3}}}});
        AddVideosSheet& sheet = openWith(videoA, motion.reduce);
        AddItemRow* row = sheet.row(videoA);
        ASSERT_TRUE(row);
        // Read while the row is still looking and the symbol is not yet shown, to prove later that
        // swapping the two controls does not shift the row's header.
        const QPoint place = row->statusSymbol()->mapTo(row, QPoint());
        ASSERT_TRUE(quiet());
        settle(0);
        ASSERT_TRUE(sheet.model().item(videoA)->found()) << "the state has changed";
        InPlacePresence& symbol = InPlacePresence::of(*row->statusSymbol());
        InPlacePresence& spinner = InPlacePresence::of(*row->spinner());
        // shown() is the state being headed for and presence() how much of it is drawn now. That
        // is why the symbol counts as shown at presence 0 and the spinner as not shown at presence
        // 1.
        EXPECT_TRUE(symbol.shown());
        EXPECT_FALSE(spinner.shown());
        EXPECT_EQ(symbol.change().scale, motion.scale);
        EXPECT_EQ(symbol.presence(), 0);
        EXPECT_EQ(spinner.presence(), 1);
        EXPECT_TRUE(row->spinner()->isVisible()) << "the spinner stays while it fades";
        frames.advance(100ms);
        // Under Reduce Motion 100 ms of the 180 ms fade is about 0.556, past the middle, and 1 - 2
        // × 0.444² gives about 0.6. The spinner takes the remainder, so the two presences add up
        // to about 1 throughout.
        EXPECT_NEAR(symbol.presence(), motion.middle, 0.08);
        EXPECT_NEAR(spinner.presence(), 1 - motion.middle, 0.08);
        EXPECT_EQ(row->statusSymbol()->mapTo(row, QPoint()), place) << "the header stays put";
        frames.advance(1s);
        EXPECT_EQ(row->statusSymbol()->graphicsEffect(), nullptr) << "at rest it draws plainly";
        EXPECT_TRUE(row->statusSymbol()->isVisible());
        EXPECT_FALSE(row->spinner()->isVisible());
        EXPECT_EQ(row->statusSymbol()->mapTo(row, QPoint()), place);
        shown.reset();
    }
}

// The badge's count rolls on a spring of 0.5 s; a change while it rolls
// goes on from where the digits are; under Reduce Motion the numbers
// cross-fade.
TEST_F(SheetMotionTest, TheBadgeNumberRolls) {
    const struct {
        bool reduce;
        std::chrono::milliseconds middle;
    } cases[] = {{false, 120ms}, {true, 90ms}};
    for (const auto& motion : cases) {
        SCOPED_TRACE(motion.reduce ? "Reduce Motion" : "motion");
        catalogue({{playlist("PL1").toStdString(),
                    {{"result", listReply("Mix", {videoA, videoB, QStringLiteral("ccccccccccc"),
                                                  QStringLiteral("ddddddddddd")})}}}});
        AddVideosSheet& sheet = openWith(playlist("PL1"), motion.reduce);
        ASSERT_TRUE(quiet());
        settle(0);
        // Finishes any roll started while the playlist's count came in, so that the roll is at
        // rest on 4 before the picks change.
        frames.advance(2s);
        AddItemRow* row = sheet.row(playlist("PL1"));
        ASSERT_TRUE(row);
        // A reference into the badge, not a copy, so each later read gives the current state. It
        // ends with the sheet at the reset below.
        const NumberRoll& roll = row->badge()->numberRoll();
        EXPECT_EQ(roll.shown(), 4);

        sheet.model().setPicked(playlist("PL1"), {});
        settle(0);
        EXPECT_EQ(row->badge()->text(), QStringLiteral("0")) << "the text is the new one at once";
        // The label's text and the drawn number part here: readers of the text get 0 at once while
        // the digits still show 4 and have yet to roll.
        EXPECT_EQ(roll.shown(), 4);
        frames.advance(motion.middle);
        if (motion.reduce) {
            EXPECT_NEAR(roll.crossFade(), 0.5, 0.08);
        } else {
            // The bounds only ask for a value clearly away from both ends, 4 and 0, as the digits
            // are in between at this moment.
            EXPECT_GT(roll.shown(), 0.2);
            EXPECT_LT(roll.shown(), 3.8);
        }
        const double reached = roll.shown();
        // A new target of 2 in the middle of the roll. The drawn value must be the same before and
        // after the change, and only the frames that follow may move it.
        sheet.model().setPicked(playlist("PL1"), {videoA, videoB});
        settle(0);
        EXPECT_EQ(roll.shown(), reached) << "no jump when it changes again";
        frames.advance(2s);
        EXPECT_EQ(roll.shown(), 2);
        EXPECT_FALSE(roll.isRunning());
        shown.reset();
    }
}

// Opening a checklist: it fades in, the rows below glide down with the
// choose button's ease-out, and the entries appear one after the other,
// lifted 4 pixels (only fading under Reduce Motion). Closing it: the row
// closes at once and the checklist's picture fades out.
TEST_F(SheetMotionTest, AChecklistFadesInWithItsEntriesOneAfterTheOther) {
    QStringList ids;
    // Pads each number to ten digits, giving ids such as v0000000007 of 11 characters, the length
    // of a YouTube id. Sixteen entries are enough to go past the thirteenth, where the staggered
    // starts stop growing later.
    for (int i = 0; i < 16; ++i)
        ids.append(QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0')));
    catalogue({{playlist("PL1").toStdString(), {{"result", listReply("Mix", ids)}}}});
    const QString below = QStringLiteral("not a link");
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "Reduce Motion" : "motion");
        AddVideosSheet& sheet = openWith(playlist("PL1") + QStringLiteral("\n") + below, reduce);
        ASSERT_TRUE(quiet());
        settle(0);
        frames.advance(2s);
        AddRowsView& list = *sheet.rowsArea();
        AddItemRow* row = sheet.row(playlist("PL1"));
        ASSERT_TRUE(row && sheet.row(below));
        const int wasTop = sheet.row(below)->y();

        row->chooseButton()->click();
        settle(0);
        ASSERT_TRUE(row->checklist()->isVisible()) << "open at once";
        ASSERT_EQ(row->entries().size(), 16u);
        // InPlacePresence fades the widget itself through a graphics effect, where
        // PresenceTransition plays a picture on top. At rest the effect is taken off, which the
        // null check further down confirms.
        EXPECT_EQ(InPlacePresence::of(*row->checklistTools()).presence(), 0);
        const int place = list.rowTop(below);
        // Under Reduce Motion the row below is at its new place at once; otherwise it starts from
        // its old one and glides.
        EXPECT_EQ(sheet.row(below)->y(), reduce ? place : wasTop);
        // Entry by entry: how opaque it is and how far above its place it
        // is drawn, 50 ms after the checklist opened.
        const struct {
            int index;
            double opacity;
        } entries[] = {{0, 0.44}, {1, 0.23}, {2, 0}, {4, 0}, {12, 0}, {15, 0}};
        // The expected opacities fit a quadratic ease-out of 200 ms with starts 25 ms apart. After
        // 50 ms the first entry is at a quarter, 1 - 0.75² = 0.44; the second has run for 25 ms, 1
        // - 0.875² = 0.23; the third is only starting.
        frames.advance(50ms);
        for (const auto& entry : entries) {
            SCOPED_TRACE(entry.index);
            // The effect sits on the widget two levels above the entry's own control, so the whole
            // line fades as one. A change in how an entry is nested breaks this lookup here and in
            // the helpers that repeat it.
            auto* effect = qobject_cast<StaggerEffect*>(
                row->entries()[static_cast<std::size_t>(entry.index)]->parentWidget()
                    ->parentWidget()->graphicsEffect());
            ASSERT_NE(effect, nullptr);
            EXPECT_NEAR(effect->opacity(), entry.opacity, 0.08);
            // The lift is tied to the opacity: at 0.44 the entry is drawn 4 × 0.56 = 2.24 pixels
            // above its place, and at full opacity it is exactly on it. Under Reduce Motion the
            // opacities are the same and only the lift goes.
            EXPECT_NEAR(effect->lift(), reduce ? 0 : 4 * (1 - entry.opacity), 0.4);
        }
        const auto effectOf = [&row](std::size_t index) {
            // Looks the effect up afresh on every call, because it is removed once the entry is at
            // rest and a kept pointer would not survive the later frames.
            return qobject_cast<StaggerEffect*>(
                row->entries()[index]->parentWidget()->parentWidget()->graphicsEffect());
        };
        EXPECT_GT(InPlacePresence::of(*row->checklistTools()).presence(), 0.3);
        EXPECT_LT(InPlacePresence::of(*row->checklistTools()).presence(), 1);
        if (!reduce) {
            EXPECT_GT(sheet.row(below)->y(), wasTop);
            EXPECT_LT(sheet.row(below)->y(), place);
        }
        // From the thirteenth on they all start after 0.3 s.
        frames.advance(300ms);
        for (const std::size_t late : {12u, 15u}) {
            // Now 350 ms after opening. Both entries started at 300 ms and so are 50 ms in, where
            // the first entry was at the earlier check; hence the same 0.44 for each.
            ASSERT_NE(effectOf(late), nullptr) << late;
            EXPECT_NEAR(effectOf(late)->opacity(), 0.44, 0.08) << late;
        }
        frames.advance(1s);
        EXPECT_EQ(row->checklistTools()->graphicsEffect(), nullptr) << "at rest it draws plainly";
        EXPECT_EQ(sheet.row(below)->y(), place);
        EXPECT_EQ(row->entries()[0]->parentWidget()->parentWidget()->graphicsEffect(), nullptr)
            << "at rest entries draw plain";

        row->chooseButton()->click();
        settle(0);
        EXPECT_FALSE(row->checklist()->isVisible()) << "closed at once";
        const auto going = list.widget()->findChildren<PresenceTransition*>();
        // Exactly one visible overlay, the closed checklist's picture. The row below glides as its
        // own widget and needs none.
        ASSERT_EQ(std::count_if(going.begin(), going.end(),
                                [](PresenceTransition* t) { return t->isVisible(); }),
                  1);
        frames.advance(1s);
        EXPECT_EQ(sheet.row(below)->y(), list.rowTop(below));
        shown.reset();
    }
}

// Entries so far down a long checklist that nobody can scroll to them
// before their fade would have ended appear at once; the rest fade in.
TEST_F(SheetMotionTest, EntriesFarDownALongChecklistAppearAtOnce) {
    QStringList ids;
    for (int i = 0; i < 60; ++i)
        ids.append(QStringLiteral("w%1").arg(i, 10, 10, QLatin1Char('0')));
    catalogue({{playlist("PL2").toStdString(), {{"result", listReply("Long", ids)}}}});
    AddVideosSheet& sheet = openWith(playlist("PL2"), false);
    ASSERT_TRUE(quiet());
    settle(0);
    frames.advance(2s);
    AddItemRow* row = sheet.row(playlist("PL2"));
    ASSERT_TRUE(row);
    row->chooseButton()->click();
    settle(0);
    ASSERT_EQ(row->entries().size(), 60u);
    // Tells whether an entry is being animated by the mere presence of its effect; one that
    // appeared at once has none. It is asked before the frame clock moves, so no effect can have
    // ended yet.
    const auto staggered = [&row](std::size_t index) {
        return qobject_cast<StaggerEffect*>(
                   row->entries()[index]->parentWidget()->parentWidget()->graphicsEffect()) !=
               nullptr;
    };
    EXPECT_TRUE(staggered(0));
    EXPECT_TRUE(staggered(14)) << "past the twelfth, still within reach";
    EXPECT_FALSE(staggered(59)) << "about two thousand pixels down";
}

// ---- Texts of the row view ----------------------------------------------------

SearchResult listed(const QString& id, double duration) {
    // The id doubles as the title, and a duration of 0 stands for an unknown length, which the
    // detail texts leave out.
    SearchResult video;
    video.id = id;
    video.title = id;
    video.channel = QStringLiteral("Chan");
    video.duration = duration;
    return video;
}

// Builds a row that has already been answered by handing it a listing directly, so the text tests
// need neither engine nor sheet. The page flag decides whether its detail begins with "Page" or
// "Playlist".
AddItem listRow(std::vector<SearchResult> videos, bool page, QString title = QStringLiteral("L")) {
    AddItem row = AddItem::make(QStringLiteral("https://example.org/list"));
    Resolver::Listing listing;
    listing.title = std::move(title);
    listing.channel = QStringLiteral("Owner");
    listing.videos = std::move(videos);
    listing.isPage = page;
    row.show(listing);
    return row;
}

using RowTextTest = CollectFixture;

TEST_F(RowTextTest, ListAndVideoDetails) {
    // An entry both unconfirmed and marked maybe is not counted: the listing holds two entries and
    // the text says "1 video".
    SearchResult hidden = listed(QStringLiteral("https://x.example/v"), 0);
    hidden.unconfirmed = true;
    hidden.maybe = true;
    hidden.page = hidden.id;
    EXPECT_EQ(AddItemRow::listDetail(listRow({listed(videoA, 600), hidden}, false)),
              QStringLiteral("Playlist · Owner · 1 video · 10m"));
    // With no known length among the videos the time is dropped altogether and no zero is shown.
    EXPECT_EQ(AddItemRow::listDetail(listRow({listed(videoA, 0), listed(videoB, 0)}, true)),
              QStringLiteral("Page · Owner · 2 videos"));
    VideoMeta meta;
    meta.id = videoA;
    meta.channel = QStringLiteral("Chan");
    meta.duration = 75;
    EXPECT_EQ(AddItemRow::videoDetail({{meta}, true}),
              QStringLiteral("Chan · 1:15 · already in your library"));
    // The same rule for a single video: without a length only the channel is left, with no
    // trailing separator.
    meta.duration = 0;
    EXPECT_EQ(AddItemRow::videoDetail({{meta}, false}), QStringLiteral("Chan"));
}

TEST_F(RowTextTest, ListedVideoDetails) {
    // Stored beforehand so that the first case can end in "in your library"; the ids of the other
    // cases are not in it.
    storeVideo(QStringLiteral("vimeo.5"), QStringLiteral("Stored"));
    const AddItem row = listRow({}, true);
    SearchResult site = listed(QStringLiteral("vimeo.5"), 65);
    site.isLive = true;
    SearchResult main = listed(videoA, 0);
    SearchResult harvestedID = listed(QStringLiteral("https://www.talks.example/a/b"), 0);
    harvestedID.unconfirmed = true;
    harvestedID.page = harvestedID.id;
    harvestedID.channel.clear();
    SearchResult unconfirmedMain = listed(videoB, 0);
    unconfirmedMain.unconfirmed = true;
    const struct {
        SearchResult video;
        const char* detail;
    } cases[] = {
        {site, "Vimeo · Chan · 1:05 · LIVE · in your library"},
        {main, "YouTube · Chan"},
        {harvestedID, "talks.example"},
        {unconfirmedMain, "youtube.com · Chan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddItemRow::detail(c.video, row, *library), QString::fromUtf8(c.detail))
            << c.video.id.toStdString();
}

TEST_F(RowTextTest, GroupLabelAndThumbnail) {
    library->createCollection(QStringLiteral("Jazz Nights"));
    // The match ignores case, but the label keeps the spelling it was given and not the stored
    // "Jazz Nights".
    EXPECT_EQ(AddItemRow::groupLabel(QStringLiteral("jazz nights"), *library),
              QStringLiteral("Add to collection “jazz nights”"));
    EXPECT_EQ(AddItemRow::groupLabel(QStringLiteral("Blues"), *library),
              QStringLiteral("Group in new collection “Blues”"));

    SearchResult first = listed(QStringLiteral("vimeo.1"), 0);
    first.thumbnail = QStringLiteral("file:///etc/passwd");
    SearchResult second = listed(QStringLiteral("vimeo.2"), 0);
    second.thumbnail = QStringLiteral("https://i.example/2.jpg");
    // The candidates are taken in listing order: the first entry's address is passed over and the
    // second's is used, though videoB further down has a thumbnail too. Setting single below puts
    // videoB ahead of that order.
    AddItem row = listRow({first, second, listed(videoB, 0)}, false);
    EXPECT_EQ(AddItemRow::thumbnail(row), QUrl(QStringLiteral("https://i.example/2.jpg")))
        << "only web addresses are fetched";
    row.single = videoB;
    EXPECT_EQ(AddItemRow::thumbnail(row), VideoKey::thumbURL(videoB, std::nullopt))
        << "the linked video's own thumbnail";
    // A row that has not been answered yet gives no thumbnail, even though its line is a video id
    // from which an address could be formed.
    EXPECT_FALSE(AddItemRow::thumbnail(AddItem::make(videoA)));
}

} // namespace
} // namespace orvane::testing
