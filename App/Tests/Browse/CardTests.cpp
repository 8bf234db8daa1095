// The video card: its subtitle, the click rules with modifiers, the ids its
// menu acts on, its drag data and the shelf's constant selection.
#include "Browse/PageSelection.h"
#include "Browse/Thumbnail.h"
#include "Browse/VideoCard.h"
#include "BrowseFixture.h"
#include "Shell/ElidedLabel.h"

#include <QLabel>
#include <QMimeData>
#include <QTest>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Drives one video card at a time against a real page selection and library. The fixture stores
// five videos, A to E, and card() builds cards that share the selection handed in and read the
// page order through a callback, so a click on one card shows in what another reports. Clicks
// reach the selection at once, while opening a video goes through the model and is waited for.
// Cards stay alive until the test ends, so the references handed out remain usable.
class CardTest : public BrowseFixture {
protected:
    CardTest() {
        for (const char* id : {"A", "B", "C", "D", "E"})
            store(QString::fromLatin1(id), QStringLiteral("Video ") + QString::fromLatin1(id));
    }
    // The id must be in the library, since the entry is dereferenced unchecked. The callback reads
    // order when the card asks for it, not when the card is built. The reference survives later
    // calls: growing the vector moves the pointers, not the cards.
    VideoCard& card(const QString& id, PageSelection& selection) {
        cards.push_back(std::make_unique<VideoCard>(*browseEnv, *library->entry(id), selection,
                                                    [this] { return order; }));
        return *cards.back();
    }
    static QSet<QString> set(std::initializer_list<const char*> ids) {
        QSet<QString> result;
        for (const char* id : ids)
            result.insert(QString::fromLatin1(id));
        return result;
    }
    QStringList order{"A", "B", "C", "D", "E"};
    PageSelection selection;
    // Declared after order and selection because members are destroyed in reverse: the cards use
    // both and must go first.
    std::vector<std::unique_ptr<VideoCard>> cards;
};

// Position counts as started only past 30 s: 31 of 600 leaves 569 s, shown as 9m, while exactly 30
// shows the channel alone. Finished wins over a small position, 50 s left reads 1m rather than 0m,
// and an empty channel takes its dot with it.
TEST_F(CardTest, SubtitleJoinsTheChannelAndWhatIsLeft) {
    struct Case {
        const char* name;
        QString channel;
        double duration, position;
        bool finished;
        QString subtitle;
    };
    const QString dot = QStringLiteral(" \u00B7 ");
    const std::vector<Case> cases = {
        {"finished", "Chan", 600, 10, true, "Chan" + dot + "Watched"},
        {"started", "Chan", 600, 31, false, "Chan" + dot + "9m left"},
        {"at 30 s", "Chan", 600, 30, false, "Chan"},
        {"no duration", "Chan", 0, 40, false, "Chan" + dot + "0m left"},
        {"under a minute left", "Chan", 100, 50, false, "Chan" + dot + "1m left"},
        {"no channel", "", 600, 10, true, "Watched"},
    };
    for (const Case& c : cases) {
        LibraryEntry entry;
        entry.meta.channel = c.channel;
        entry.meta.duration = c.duration;
        entry.position = c.position;
        entry.finished = c.finished;
        EXPECT_EQ(VideoCard::subtitle(entry), c.subtitle) << c.name;
    }
}

TEST_F(CardTest, TitleKeepsToTwoLinesWithAnEllipsis) {
    const QFont font = QApplication::font();
    const int width =
        QFontMetrics(font).horizontalAdvance(QStringLiteral("a fairly ordinary line"));
    EXPECT_EQ(VideoCard::twoLines(QStringLiteral("Short"), font, width), QStringLiteral("Short"));
    // 40 times five characters, less the trailing space, is 199 characters, against a width
    // measured from a line of 22, so two lines cannot hold it.
    const QString longTitle = QStringLiteral("word ").repeated(40).trimmed();
    const QString shown = VideoCard::twoLines(longTitle, font, width);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), longTitle.size());
}

TEST_F(CardTest, ClicksFollowTheModifierRules) {
    struct Case {
        const char* name;
        QSet<QString> before;
        const char* clicked;
        Qt::KeyboardModifiers modifiers;
        QSet<QString> after;
        bool opens;
    };
    // Shift anchors on the first selected card in page order and adds the range to what is
    // selected. With D, B and E selected and A clicked, the anchor is B, so A and B join D and E
    // and C stays out. Ids off the page cannot be anchors: with only X selected the click leaves
    // just B, while X beside D is kept. Ctrl+Shift toggles like Ctrl, so A and C do not bring in
    // B.
    const std::vector<Case> cases = {
        {"plain, nothing selected", {}, "B", Qt::NoModifier, {}, true},
        {"shift, nothing selected", {}, "B", Qt::ShiftModifier, {}, true},
        {"ctrl selects", {}, "B", Qt::ControlModifier, set({"B"}), false},
        {"plain narrows", set({"A"}), "B", Qt::NoModifier, set({"B"}), false},
        {"ctrl adds", set({"A"}), "B", Qt::ControlModifier, set({"A", "B"}), false},
        {"ctrl removes", set({"A"}), "A", Qt::ControlModifier, {}, false},
        {"ctrl+shift toggles", set({"A"}), "C", Qt::ControlModifier | Qt::ShiftModifier,
         set({"A", "C"}), false},
        {"shift range down", set({"B"}), "E", Qt::ShiftModifier, set({"B", "C", "D", "E"}), false},
        {"shift range from the first in page order", set({"D", "B", "E"}), "A", Qt::ShiftModifier,
         set({"A", "B", "D", "E"}), false},
        {"shift with the anchor off the page", set({"X"}), "B", Qt::ShiftModifier, set({"B"}),
         false},
        {"shift keeps members off the page", set({"X", "D"}), "B", Qt::ShiftModifier,
         set({"X", "B", "C", "D"}), false},
    };
    for (const Case& c : cases) {
        // The selection and the model outlive a case, so each one starts by replacing the
        // selection and clearing the pending removal question.
        selection.set(c.before);
        model->setConfirmRemove(std::nullopt);
        VideoCard& clicked = card(QString::fromLatin1(c.clicked), selection);
        // An earlier case may have loaded a video already, so a click that must not open is
        // checked against this value, not against none.
        const auto loadedBefore = model->entryID();
        clicked.click(c.modifiers);
        settle(0);
        EXPECT_EQ(selection.ids(), c.after) << c.name;
        // Opening finishes later and needs a wait; a click that only selects is compared right
        // after the events have run.
        if (c.opens)
            EXPECT_TRUE(waitUntil([&] {
                return model->entryID() == QString::fromLatin1(c.clicked);
            })) << c.name;
        else
            EXPECT_EQ(model->entryID(), loadedBefore) << c.name;
    }
}

TEST_F(CardTest, RealClicksCarryTheirModifiers) {
    VideoCard& b = card(QStringLiteral("B"), selection);
    VideoCard& d = card(QStringLiteral("D"), selection);
    host(b, {300, 260});
    QTest::mouseClick(&b, Qt::LeftButton, Qt::ControlModifier, {20, 20});
    EXPECT_EQ(selection.ids(), set({"B"}));
    EXPECT_TRUE(b.isSelected());
    // QTest sends the click straight to the widget it is given, so d needs a shown parent but no
    // place in the layout.
    d.setParent(window.get());
    d.show();
    QTest::mouseClick(&d, Qt::LeftButton, Qt::ShiftModifier, {20, 20});
    // C has no card in this test: the range comes from the page order, not from the cards that
    // exist.
    EXPECT_EQ(selection.ids(), set({"B", "C", "D"}));
    EXPECT_EQ(b.objectName(), QStringLiteral("card-B"));
}

// Ids on the page come first in page order, then the one off the page: X, D and B give B, D, X. A
// card outside the selection acts on itself alone and leaves the selection as it was.
TEST_F(CardTest, MenuActsOnTheSelectionInPageOrderOnlyFromASelectedCard) {
    selection.set(set({"X", "D", "B"}));
    EXPECT_EQ(card(QStringLiteral("D"), selection).menuIDs(),
              (QStringList{QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("X")}));
    EXPECT_EQ(card(QStringLiteral("C"), selection).menuIDs(), QStringList{QStringLiteral("C")});
    EXPECT_EQ(selection.ids(), set({"X", "D", "B"})) << "the menu changes no selection";
}

TEST_F(CardTest, ARingCoversThePictureAtEverySize) {
    selection.set(set({"B"}));
    VideoCard& b = card(QStringLiteral("B"), selection);
    host(b, {300, 260});
    auto* ring = b.findChild<QWidget*>(QStringLiteral("cardOverlay"));
    ASSERT_NE(ring, nullptr);
    for (const QSize size : {QSize(300, 260), QSize(420, 340)}) {
        window->resize(size);
        settle();
        // Checked first because two empty rectangles would compare equal and prove nothing about
        // the ring.
        EXPECT_FALSE(b.thumbnail().rect().isEmpty());
        EXPECT_EQ(ring->geometry(), b.thumbnail().rect()) << size.width();
    }
}

// The list of formats is compared whole, so adding another format to the drag breaks this test.
TEST_F(CardTest, DragCarriesTheIdAsPlainText) {
    const auto data = VideoCard::dragData(QStringLiteral("abc"));
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(data->text(), QStringLiteral("abc"));
}

TEST_F(CardTest, ShelfSelectionIgnoresWritesSoClicksOpen) {
    PageSelection shelf(true);
    VideoCard& c = card(QStringLiteral("C"), shelf);
    // On an ordinary selection this would add C, and the Shift click below would then extend the
    // selection instead of opening. It opens only because the selection is still empty.
    c.click(Qt::ControlModifier);
    EXPECT_TRUE(shelf.isEmpty());
    EXPECT_FALSE(c.isSelected());
    c.click(Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("C"); }));
}

TEST_F(CardTest, HoverShowsThePlaySymbolOnlyOnAnUnselectedCard) {
    VideoCard& b = card(QStringLiteral("B"), selection);
    host(b, {300, 260});
    // The enter event is made by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter({10, 10}, {10, 10}, {10, 10});
    QCoreApplication::sendEvent(&b, &enter);
    EXPECT_TRUE(b.showsPlaySymbol());
    EXPECT_TRUE(b.isLifted());
    // No leave event was sent, so the card is still hovered: it is being selected that takes the
    // play symbol away.
    selection.set(set({"B"}));
    EXPECT_FALSE(b.showsPlaySymbol());
    browseEnv->reduceMotion = [] {
        return true;
    };
    EXPECT_FALSE(b.isLifted()) << "no lift under Reduce Motion";
    // Plain text keeps a title that contains markup from being rendered as rich text.
    EXPECT_EQ(b.findChild<QLabel*>(QStringLiteral("cardTitle"))->textFormat(), Qt::PlainText);
}

} // namespace
