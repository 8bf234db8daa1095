// The identifier registry: registration order and resolution when several
// controls share an identifier, hidden and gone controls, renamed and
// re-parented ones, frames in window coordinates, and item-view rows as
// anchors that follow their model.
#include "Browse/TestIDRole.h"
#include "TaskOutcome.h"
#include "UITestSupport.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

namespace orvane::UITest::testing {
namespace {

class RegistryTest : public UITestCase {};

TEST_F(RegistryTest, OnlyTheExactFlagAsksForTheRegistry) {
    const struct {
        QStringList arguments;
        bool requested;
    } cases[] = {
        {{"orvane", "--uitest", "https://example.com/v"}, true},
        {{"orvane", "https://example.com/v", "--uitest"}, true},
        {{"orvane", "--uitest=1"}, false},
        {{"orvane", "-uitest"}, false},
        {{"orvane", "https://example.com/v"}, false},
    };
    // The flag counts before or after the address, but only as a whole argument: a value added to
    // it or a single dash makes it something else.
    for (const auto& c : cases)
        EXPECT_EQ(AnchorRegistry::requestedBy(c.arguments), c.requested)
            << c.arguments.join(' ').toStdString();
}

TEST_F(RegistryTest, WithoutInstallingNothingIsRegistered) {
    AnchorRegistry idle;
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    button->setObjectName(QStringLiteral("save"));
    showWindow(window);
    // The button is named and on screen, so the missing install() is the one reason for the empty
    // result.
    EXPECT_TRUE(idle.anchors().empty());
    EXPECT_FALSE(idle.resolve(QStringLiteral("save")).isLive());
}

TEST_F(RegistryTest, LatestOnAVisibleWindowWinsThenTheOtherThenNone) {
    AnchorRegistry local;
    local.install();
    // The windows are held by pointer so that the test can destroy them, and their buttons with
    // them, while the registry lives on.
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    auto* a = new QPushButton(first.get());
    auto* b = new QPushButton(second.get());
    a->setObjectName(QStringLiteral("shared"));
    b->setObjectName(QStringLiteral("shared"));
    showWindow(*first);
    showWindow(*second);
    EXPECT_EQ(local.resolve(QStringLiteral("shared")).widget, b);

    // The later one's window goes out of sight: the earlier one is found.
    second->hide();
    EXPECT_EQ(local.resolve(QStringLiteral("shared")).widget, a);
    // Both windows hidden: the last registered, whatever its state.
    first->hide();
    EXPECT_FALSE(local.resolve(QStringLiteral("shared")).onVisibleWindow());
    // Hiding a window doesn't end its controls' entries: the anchor is still live, just not on a
    // visible window.
    EXPECT_TRUE(local.resolve(QStringLiteral("shared")).isLive());

    first.reset();
    second.reset();
    const std::map<QString, Anchor> anchors = local.anchors();
    ASSERT_TRUE(anchors.contains(QStringLiteral("shared")));
    // The identifier stays in the map after its controls are destroyed. Its anchor is dead but can
    // still be asked, and gives a null window rather than a stale pointer.
    EXPECT_FALSE(anchors.at(QStringLiteral("shared")).isLive());
    EXPECT_EQ(anchors.at(QStringLiteral("shared")).window(), nullptr);
}

TEST_F(RegistryTest, HiddenControlLeavesItsListAndComesBackWhenShown) {
    AnchorRegistry local;
    local.install();
    QWidget window;
    auto* button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("add"));
    showWindow(window);
    ASSERT_EQ(local.entries(QStringLiteral("add")).size(), 1u);

    button->hide();
    // Hiding the control itself, unlike hiding its window, empties the list of entries. The
    // identifier stays known to anchors().
    EXPECT_TRUE(local.entries(QStringLiteral("add")).empty());
    EXPECT_FALSE(local.resolve(QStringLiteral("add")).isLive());
    EXPECT_TRUE(local.anchors().contains(QStringLiteral("add")));

    button->show();
    EXPECT_EQ(local.resolve(QStringLiteral("add")).widget, button);
    // Showing the control again must bring back one entry, not add a second for the same widget.
    EXPECT_EQ(local.entries(QStringLiteral("add")).size(), 1u);
}

TEST_F(RegistryTest, WhyNotFoundSaysWhatKeepsAControlOffAVisibleWindow) {
    AnchorRegistry local;
    local.install();
    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    auto* button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("add"));
    showWindow(window);
    EXPECT_EQ(local.whyNotFound(QStringLiteral("add")), "add: on window QWidget \"main\"");
    window.hide();
    EXPECT_EQ(local.whyNotFound(QStringLiteral("add")),
              "add: window QWidget \"main\" not visible (state 0)");
    // The entry survived the hiding of the window but goes with the button, so the answer changes.
    // A control hidden this way and a name never used read the same.
    button->hide();
    EXPECT_EQ(local.whyNotFound(QStringLiteral("add")), "add: no entry");
    EXPECT_EQ(local.whyNotFound(QStringLiteral("never")), "never: no entry");
}

TEST_F(RegistryTest, RenamedControlIsFoundUnderBothNamesUntilANewerOneTakesTheOld) {
    AnchorRegistry local;
    local.install();
    QWidget window;
    auto* button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("before"));
    showWindow(window);
    button->setObjectName(QStringLiteral("after"));
    EXPECT_EQ(local.resolve(QStringLiteral("after")).widget, button);
    // A rename adds the new name and leaves the old entry in place, so code that still asks for
    // the old one finds the button.
    EXPECT_EQ(local.resolve(QStringLiteral("before")).widget, button);

    auto* newer = new QPushButton(&window);
    newer->setObjectName(QStringLiteral("before"));
    // A child added to a window that is already shown stays hidden until show() is called on it.
    newer->show();
    EXPECT_EQ(local.resolve(QStringLiteral("before")).widget, newer);
}

TEST_F(RegistryTest, FrameIsInWindowCoordinatesAndFollowsAMoveToAnotherWindow) {
    AnchorRegistry local;
    local.install();
    QWidget window;
    window.resize(400, 300);
    auto* inner = new QWidget(&window);
    inner->setGeometry(10, 20, 300, 200);
    auto* button = new QPushButton(inner);
    button->setObjectName(QStringLiteral("layout"));
    button->setGeometry(30, 40, 100, 24);
    showWindow(window);
    // The offsets of both levels add up: 10 + 30 = 40 across and 20 + 40 = 60 down.
    EXPECT_EQ(local.resolve(QStringLiteral("layout")).frame(), QRect(40, 60, 100, 24));

    QWidget other;
    other.resize(200, 200);
    showWindow(other);
    button->setParent(&other);
    button->move(5, 6);
    // setParent() hides a widget, so it has to be shown again in its new window.
    button->show();
    const Anchor moved = local.resolve(QStringLiteral("layout"));
    EXPECT_EQ(moved.window(), &other);
    EXPECT_EQ(moved.frame(), QRect(5, 6, 100, 24));
    // The move must replace the old entry, or the identifier would have one for each window.
    EXPECT_EQ(local.entries(QStringLiteral("layout")).size(), 1u);
}

// A sidebar-like tree: rows that carry identifiers, a section row without.
struct RowTree {
    QWidget window;
    QStandardItemModel model;
    QTreeView* view = new QTreeView(&window);
    // Belongs to the model once it is appended; the tests keep using this pointer to reach the
    // rows below it.
    QStandardItem* section = new QStandardItem(QStringLiteral("Collections"));

    RowTree() {
        window.resize(300, 140);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setHeaderHidden(true);
        model.appendRow(tagged(QStringLiteral("Home")));
        model.appendRow(tagged(QStringLiteral("Up Next")));
        model.appendRow(section);
        section->appendRow(tagged(QStringLiteral("Watch Later")));
        view->setModel(&model);
        // Has to come after the model is set and filled, since it expands the rows that exist
        // then. The row under the section is on screen only while the section is open.
        view->expandAll();
    }
    // The identifier is "row-" plus the title, so "Home" is found as "row-Home". The item has no
    // owner until the caller appends it to a model or to another item.
    static QStandardItem* tagged(const QString& title) {
        auto* item = new QStandardItem(title);
        item->setData(QStringLiteral("row-") + title, testIDRole);
        return item;
    }
};

TEST_F(RegistryTest, RowsWithAnIdentifierAreAnchorsOfTheirView) {
    AnchorRegistry local;
    local.install();
    RowTree tree;
    showWindow(tree.window);

    const Anchor home = local.resolve(QStringLiteral("row-Home"));
    ASSERT_TRUE(home.isRow());
    EXPECT_TRUE(home.onVisibleWindow());
    EXPECT_EQ(home.view, tree.view);
    EXPECT_EQ(home.index, tree.model.index(0, 0));
    const QRect visual = tree.view->visualRect(tree.model.index(0, 0));
    // visualRect() is relative to the viewport, not to the view, so the expected frame is mapped
    // from the viewport to the window.
    EXPECT_EQ(home.frame(),
              QRect(tree.view->viewport()->mapTo(&tree.window, visual.topLeft()), visual.size()));
    EXPECT_TRUE(local.resolve(QStringLiteral("row-Watch Later")).onVisibleWindow());
    // The section carries no identifier, so it has no anchor at all, not just a dead one.
    EXPECT_FALSE(local.anchors().contains(QStringLiteral("row-Collections")));

    // A row that appears later, and one whose identifier changes.
    tree.section->appendRow(RowTree::tagged(QStringLiteral("UI test")));
    EXPECT_TRUE(local.resolve(QStringLiteral("row-UI test")).isLive());
    // Child 0 of the section is "Watch Later", so the row just appended is child 1.
    tree.section->child(1)->setData(QStringLiteral("row-Renamed"), testIDRole);
    EXPECT_EQ(local.resolve(QStringLiteral("row-Renamed")).index, tree.section->child(1)->index());

    // A removed row's anchor is dead.
    tree.model.removeRow(1);
    EXPECT_FALSE(local.resolve(QStringLiteral("row-Up Next")).isLive());
}

TEST_F(RegistryTest, RowOutsideTheViewportIsNotLiveUntilScrolledTo) {
    AnchorRegistry local;
    local.install();
    RowTree tree;
    for (int n = 0; n < 40; ++n)
        tree.model.insertRow(1, new QStandardItem(QStringLiteral("filler")));
    showWindow(tree.window);
    const QModelIndex last = tree.section->child(0)->index();
    // The test means something only if the row really starts out of view, so that is checked
    // first.
    ASSERT_FALSE(tree.view->visualRect(last).intersects(tree.view->viewport()->rect()));
    EXPECT_FALSE(local.resolve(QStringLiteral("row-Watch Later")).isLive());

    tree.view->scrollTo(last);
    // The model hasn't changed since the failed lookup; scrolling alone makes the row live.
    EXPECT_TRUE(local.resolve(QStringLiteral("row-Watch Later")).onVisibleWindow());
}

} // namespace
} // namespace orvane::UITest::testing
