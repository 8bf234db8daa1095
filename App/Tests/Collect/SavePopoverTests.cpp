// The Save button and its popover in a real offscreen window: opening and
// every way of closing, the collections with the new-collection field, the
// Up Next section, the iPhone & iPad slot and removal from the library; the
// popover as assistive technology and the keyboard meet it.
#include "Collect/SaveButton.h"
#include "Collect/SavePopover.h"
#include "SaveFixture.h"
#include "TaskOutcome.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace orvane::testing {
namespace {

class SavePopoverTest : public SaveFixture {
protected:
    // Loads videoA, hosts the button and opens the popover with a click.
    void openOnVideo() {
        load(videoA, QStringLiteral("First"));
        button();
        QTest::mouseClick(&button(), Qt::LeftButton);
        settle(0);
        ASSERT_TRUE(model->showSave());
        ASSERT_NE(popover(), nullptr);
    }
    void typeName(const QString& text) {
        QLineEdit* field = control<QLineEdit>(QStringLiteral("newCollectionName"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        settle(0);
    }
    QStringList collectionNames() const {
        QStringList names;
        for (const VideoCollection& collection : library->org().collections)
            names.append(collection.name);
        return names;
    }
};

TEST_F(SavePopoverTest, ButtonIsDisabledUntilAVideoIsLoadedAndNamesItsShortcut) {
    SaveButton& save = button();
    EXPECT_FALSE(save.isEnabled());
    EXPECT_EQ(save.text(), QStringLiteral("Save"));
    EXPECT_EQ(save.toolTip(),
              QStringLiteral("Save to a collection, Up Next, or for offline (Ctrl+D)"));
    load(videoA, QStringLiteral("First"));
    EXPECT_TRUE(save.isEnabled());
    EXPECT_EQ(save.property("symbol").toString(), QStringLiteral("plus.circle"));
}

TEST_F(SavePopoverTest, OpensBelowTheButtonAsAPopupAndClosesEveryWay) {
    openOnVideo();
    QWidget* open = popover();
    EXPECT_TRUE(open->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(open->width(), SavePopover::popoverWidth);
    const QRect anchor(button().mapToGlobal(QPoint(0, 0)), button().size());
    EXPECT_GE(open->geometry().top(), anchor.bottom());
    EXPECT_LE(open->geometry().left(), anchor.center().x());
    EXPECT_GE(open->geometry().right(), anchor.center().x());

    // Done.
    click(QStringLiteral("save-done"));
    EXPECT_FALSE(model->showSave());
    EXPECT_EQ(popover(), nullptr);

    // The model's flag opens it; a press outside it closes it.
    model->setShowSave(true);
    settle(0);
    ASSERT_NE(popover(), nullptr);
    // Through the window system, as a real press arrives: the popup takes
    // it first.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(40, 300));
    settle(0);
    EXPECT_FALSE(model->showSave());
    EXPECT_EQ(popover(), nullptr);

    // A press on the button while it is open only closes it.
    model->setShowSave(true);
    settle(0);
    ASSERT_NE(popover(), nullptr);
    const QPoint onButton = button().mapTo(window.get(), button().rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onButton);
    settle(30);
    EXPECT_FALSE(model->showSave());
    EXPECT_EQ(popover(), nullptr);
    // ... and the next press opens it again.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onButton);
    settle(0);
    EXPECT_TRUE(model->showSave());
    ASSERT_NE(popover(), nullptr);

    // Return away from the field is Done.
    auto* watchLater = control<QCheckBox>(QStringLiteral("save-c-Watch Later"));
    ASSERT_NE(watchLater, nullptr);
    watchLater->setFocus();
    QTest::keyClick(watchLater, Qt::Key_Return);
    settle(0);
    EXPECT_FALSE(model->showSave());
    EXPECT_EQ(popover(), nullptr);

    // The Save command's key reaches the model while the popup holds the
    // keyboard, even from the field.
    model->setShowSave(true);
    settle(0);
    auto* field = control<QLineEdit>(QStringLiteral("newCollectionName"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier);
    settle(0);
    EXPECT_FALSE(model->showSave());
    EXPECT_EQ(popover(), nullptr);
}

// The arrow as the window system cuts it out: for the button in the middle of
// the screen, near its right and left edges and near its bottom, the tip
// touches the button's edge centre, the mask holds the point just past the
// tip and none of the corners outside the rounded body, and the popover stays
// on the screen.
TEST_F(SavePopoverTest, ArrowPointsAtTheButtonWhereverTheButtonIs) {
    load(videoA, QStringLiteral("First"));
    SaveButton& save = button();
    const QRect room = save.screen()->availableGeometry();
    struct Case {
        const char* where;
        QPoint centre; // where the button's centre is brought
        bool above;
    };
    const Case cases[] = {
        {"middle", QPoint(room.center().x(), room.top() + 60), false},
        {"right edge", QPoint(room.right() - 40, room.top() + 60), false},
        {"left edge", QPoint(room.left() + 40, room.top() + 60), false},
        {"bottom edge", QPoint(room.center().x(), room.bottom() - 30), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.where);
        model->setShowSave(false);
        settle(0);
        const QPoint centre = save.mapToGlobal(save.rect().center());
        window->move(window->pos() + test.centre - centre);
        settle(0);
        model->setShowSave(true);
        settle(0);
        auto* open = qobject_cast<SavePopover*>(popover());
        ASSERT_NE(open, nullptr);

        const QRect anchor(save.mapToGlobal(QPoint(0, 0)), save.size());
        const int anchorCentre = anchor.left() + anchor.width() / 2;
        const QPoint edge(anchorCentre, test.above ? anchor.top() : anchor.top() + anchor.height());
        EXPECT_EQ(open->opensAbove(), test.above);
        EXPECT_EQ(open->mapToGlobal(open->arrowTip()), edge);
        EXPECT_TRUE(room.contains(open->geometry()));

        const QRegion mask = open->mask();
        const QPoint pastTip = open->mapFromGlobal(edge + QPoint(0, test.above ? -2 : 2));
        EXPECT_TRUE(mask.contains(pastTip));
        EXPECT_TRUE(mask.contains(open->rect().center()));
        // Beside the arrow, in the margin it stands in.
        const int arrowRow = test.above ? open->height() - 2 : 1;
        EXPECT_FALSE(
            mask.contains(QPoint(pastTip.x() - SavePopover::arrowHalfWidth - 3, arrowRow)));
        EXPECT_FALSE(
            mask.contains(QPoint(pastTip.x() + SavePopover::arrowHalfWidth + 3, arrowRow)));
        const int bodyTop = test.above ? 0 : SavePopover::arrowHeight;
        const int bodyBottom = open->height() - 1 - (test.above ? SavePopover::arrowHeight : 0);
        const int right = open->width() - 1;
        for (const QPoint corner : {QPoint(0, bodyTop), QPoint(right, bodyTop),
                                    QPoint(0, bodyBottom), QPoint(right, bodyBottom)})
            EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
        // Just inside each straight edge, the body is whole.
        EXPECT_TRUE(mask.contains(QPoint(0, open->height() / 2)));
        EXPECT_TRUE(mask.contains(QPoint(right, open->height() / 2)));
        EXPECT_TRUE(mask.contains(QPoint(open->width() / 2, bodyTop)));
        EXPECT_TRUE(mask.contains(QPoint(open->width() / 2, bodyBottom)));
    }
}

TEST_F(SavePopoverTest, CollectionChecksFollowTheLibraryAndToggleMembership) {
    store(videoB, QStringLiteral("Second"));
    const QUuid films = makeCollection(QStringLiteral("Films"), {videoB});
    openOnVideo();
    EXPECT_EQ(headingText(), QStringLiteral("Save"));
    auto* watchLater = control<QCheckBox>(QStringLiteral("save-c-Watch Later"));
    auto* filmsBox = control<QCheckBox>(QStringLiteral("save-c-Films"));
    ASSERT_NE(watchLater, nullptr);
    ASSERT_NE(filmsBox, nullptr);
    // Stored order, Watch Later first.
    EXPECT_LT(watchLater->geometry().top(), filmsBox->geometry().top());
    EXPECT_FALSE(watchLater->isChecked());

    click(QStringLiteral("save-c-Watch Later"));
    EXPECT_TRUE(library->watchLater().videos.contains(videoA));
    EXPECT_TRUE(control<QCheckBox>(QStringLiteral("save-c-Watch Later"))->isChecked());
    EXPECT_EQ(headingText(), QStringLiteral("Saved"));
    EXPECT_EQ(button().text(), QStringLiteral("Saved"));
    EXPECT_EQ(button().property("symbol").toString(), QStringLiteral("checkmark.circle.fill"));

    click(QStringLiteral("save-c-Watch Later"));
    EXPECT_FALSE(library->watchLater().videos.contains(videoA));
    EXPECT_FALSE(control<QCheckBox>(QStringLiteral("save-c-Watch Later"))->isChecked());
    EXPECT_EQ(headingText(), QStringLiteral("Save"));
    EXPECT_EQ(button().text(), QStringLiteral("Save"));
    EXPECT_EQ(button().property("symbol").toString(), QStringLiteral("plus.circle"));

    // Joining a collection goes to its front; a change made elsewhere shows
    // at once.
    click(QStringLiteral("save-c-Films"));
    EXPECT_EQ(library->collection(films)->videos, (QStringList{videoA, videoB}));
    library->removeFromCollection({videoA}, films);
    settle(0);
    EXPECT_FALSE(control<QCheckBox>(QStringLiteral("save-c-Films"))->isChecked());
    library->createCollection(QStringLiteral("Talks"));
    settle(0);
    EXPECT_NE(control<QCheckBox>(QStringLiteral("save-c-Talks")), nullptr);
    EXPECT_EQ(storedOrganization().collections.size(), 3u);
}

TEST_F(SavePopoverTest, OpensWithTheFocusInsideAsTheButtonsDialogWhoseTogglesAct) {
    store(videoB, QStringLiteral("Second"));
    const QUuid films = makeCollection(QStringLiteral("Films"), {videoB});
    openOnVideo();
    // The keyboard starts on the first collection's box, and Tab walks the
    // boxes in order before the new collection's field.
    auto* watchLater = control<QCheckBox>(QStringLiteral("save-c-Watch Later"));
    ASSERT_NE(watchLater, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), watchLater);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QCheckBox>(QStringLiteral("save-c-Films")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(QStringLiteral("newCollectionName")));

    // Qt leaves popups out of the application's children: the open popover
    // is found under the Save button, as a dialog named after it.
    QAccessibleInterface* saveItem = QAccessible::queryAccessibleInterface(&button());
    ASSERT_NE(saveItem, nullptr);
    EXPECT_TRUE(saveItem->state().expanded);
    QAccessibleInterface* dialog = nullptr;
    for (int i = 0; i < saveItem->childCount(); ++i)
        if (QAccessibleInterface* child = saveItem->child(i); child && child->object() == popover())
            dialog = child;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Save"));
    EXPECT_EQ(saveItem->indexOfChild(dialog), saveItem->childCount() - 1);
    EXPECT_EQ(dialog->parent()->object(), &button());

    // The Toggle of assistive technology changes the box's state without a
    // click: the library follows it both ways.
    QAccessibleInterface* filmsItem = QAccessible::queryAccessibleInterface(
        control<QCheckBox>(QStringLiteral("save-c-Films")));
    ASSERT_NE(filmsItem, nullptr);
    ASSERT_NE(filmsItem->actionInterface(), nullptr);
    filmsItem->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle(0);
    EXPECT_EQ(library->collection(films)->videos, (QStringList{videoA, videoB}));
    filmsItem->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle(0);
    EXPECT_EQ(library->collection(films)->videos, QStringList{videoB});
    EXPECT_FALSE(control<QCheckBox>(QStringLiteral("save-c-Films"))->isChecked());
}

TEST_F(SavePopoverTest, NewCollectionFieldMatchesNamesAndIgnoresBlanks) {
    store(videoB, QStringLiteral("Second"));
    const QUuid films = makeCollection(QStringLiteral("Films"), {videoB});
    openOnVideo();

    // Only blanks: nothing happens and the text stays.
    typeName(QStringLiteral(" \t "));
    EXPECT_EQ(collectionNames(),
              (QStringList{QStringLiteral("Watch Later"), QStringLiteral("Films")}));
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("newCollectionName"))->text(),
              QStringLiteral(" \t "));
    EXPECT_TRUE(model->showSave()) << "Return in the field is not Done";

    // Another letter case finds the existing collection.
    typeName(QStringLiteral("fILMS"));
    EXPECT_EQ(collectionNames(),
              (QStringList{QStringLiteral("Watch Later"), QStringLiteral("Films")}));
    EXPECT_EQ(library->collection(films)->videos, (QStringList{videoA, videoB}));
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("newCollectionName"))->text(), QString());

    // A new name loses its surrounding blanks.
    typeName(QStringLiteral("  Lectures  "));
    EXPECT_EQ(collectionNames(),
              (QStringList{QStringLiteral("Watch Later"), QStringLiteral("Films"),
                           QStringLiteral("Lectures")}));
    auto* lectures = control<QCheckBox>(QStringLiteral("save-c-Lectures"));
    ASSERT_NE(lectures, nullptr);
    EXPECT_TRUE(lectures->isChecked());
    EXPECT_EQ(headingText(), QStringLiteral("Saved"));
    const Organization stored = storedOrganization();
    ASSERT_EQ(stored.collections.size(), 3u);
    EXPECT_EQ(stored.collections[2].videos, QStringList{videoA});

    // A fresh opening starts with an empty field.
    control<QLineEdit>(QStringLiteral("newCollectionName"))->setText(QStringLiteral("half"));
    click(QStringLiteral("save-done"));
    model->setShowSave(true);
    settle(0);
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("newCollectionName"))->text(), QString());
}

TEST_F(SavePopoverTest, UpNextSectionShowsThePlaceOrTheWaysIn) {
    store(videoB, QStringLiteral("Second"));
    store(videoC, QStringLiteral("Third"));
    openOnVideo();
    const auto shows = [this](const char* name) {
        auto* widget = control<QWidget>(QString::fromLatin1(name));
        return widget && widget->isVisible();
    };
    EXPECT_TRUE(shows("save-playnext"));
    EXPECT_TRUE(shows("save-addend"));
    EXPECT_FALSE(shows("save-upnext-remove"));

    click(QStringLiteral("save-playnext"));
    EXPECT_EQ(library->org().upNext, QStringList{videoA});
    EXPECT_TRUE(shows("save-upnext-remove"));
    EXPECT_FALSE(shows("save-playnext"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("saveUpNextPlace"))->text(),
              QStringLiteral("Plays next"));

    click(QStringLiteral("save-upnext-remove"));
    EXPECT_TRUE(library->org().upNext.isEmpty());
    EXPECT_TRUE(shows("save-playnext"));

    library->addToEnd({videoB, videoC});
    click(QStringLiteral("save-addend"));
    EXPECT_EQ(library->org().upNext, (QStringList{videoB, videoC, videoA}));
    EXPECT_EQ(storedOrganization().upNext, (QStringList{videoB, videoC, videoA}));
    EXPECT_EQ(control<QLabel>(QStringLiteral("saveUpNextPlace"))->text(),
              QStringLiteral("Number 3 in Up Next"));
}

TEST_F(SavePopoverTest, ShowsTheNewlyLoadedVideoWhenOpenedAgain) {
    store(videoB, QStringLiteral("Second"));
    openOnVideo();
    click(QStringLiteral("save-c-Watch Later"));
    auto opening = model->open(videoB);
    ASSERT_TRUE(waitUntil([&] { return model->entryID() == videoB; }));
    settle(0);
    // Opening a video closes the popover; opened again it shows the new one.
    EXPECT_EQ(popover(), nullptr);
    model->setShowSave(true);
    settle(0);
    ASSERT_NE(popover(), nullptr);
    EXPECT_FALSE(control<QCheckBox>(QStringLiteral("save-c-Watch Later"))->isChecked());
    EXPECT_EQ(headingText(), QStringLiteral("Save"));
    click(QStringLiteral("save-c-Watch Later"));
    EXPECT_EQ(library->watchLater().videos, (QStringList{videoB, videoA}));
}

TEST_F(SavePopoverTest, ICloudToggleComesFromItsFactoryAndRemoveAsksFirst) {
    openOnVideo();
    EXPECT_EQ(control<QWidget>(QStringLiteral("save-icloud")), nullptr);
    click(QStringLiteral("save-done"));

    QStringList madeFor;
    browseEnv->iCloudToggle = [&madeFor](const ViewEnvironment& env, QWidget* parent) {
        madeFor.append(env.model.entryID().value_or(QString()));
        auto* toggle = new QCheckBox(QStringLiteral("On iPhone & iPad"), parent);
        toggle->setObjectName(QStringLiteral("save-icloud"));
        return toggle;
    };
    model->setShowSave(true);
    settle(0);
    auto* iCloud = control<QWidget>(QStringLiteral("save-icloud"));
    ASSERT_NE(iCloud, nullptr);
    EXPECT_EQ(madeFor, QStringList{videoA});
    auto* offline = control<QWidget>(QStringLiteral("save-offline"));
    ASSERT_NE(offline, nullptr);
    EXPECT_GT(iCloud->mapTo(popover(), QPoint(0, 0)).y(),
              offline->mapTo(popover(), QPoint(0, 0)).y());

    click(QStringLiteral("removeFromLibrary"));
    EXPECT_EQ(model->confirmRemove(), QStringList{videoA});
    EXPECT_FALSE(model->showSave());
    EXPECT_TRUE(library->contains(videoA)) << "removal waits for the confirmation";
}

} // namespace
} // namespace orvane::testing
