// The lookups (main window, views of a kind, sheet and popover, sidebar
// rows, titles) and the context-menu probe on menus shown with popup() and
// run with exec().
#include "Browse/TestIDRole.h"
#include "TaskOutcome.h"
#include "UITest/MenuProbe.h"
#include "UITest/SyntheticInput.h"
#include "UITest/ViewLookup.h"
#include "UITestSupport.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace orvane::UITest::testing {
namespace {

// Has no Q_OBJECT, so its meta-object still gives the class name QWidget.
class SettingsWindow : public QWidget {};

// A single ampersand is removed, a doubled one becomes one, and one at the very end is dropped
// although no letter follows it.
TEST(PlainTitle, DropsMnemonics) {
    EXPECT_EQ(plainTitle(QStringLiteral("&Play Next")), QStringLiteral("Play Next"));
    EXPECT_EQ(plainTitle(QStringLiteral("Save && Close")), QStringLiteral("Save & Close"));
    EXPECT_EQ(plainTitle(QStringLiteral("End&")), QStringLiteral("End"));
}

class LookupTest : public UITestCase {};

TEST_F(LookupTest, MainWindowIsTheFirstTopLevelNamedMain) {
    SettingsWindow settings;
    settings.setObjectName(QStringLiteral("settings"));
    QWidget unnamed;
    // Two top-level widgets exist by now, but neither is named "main". The match needs the name
    // and not a shown window, since none of these widgets is ever shown.
    EXPECT_EQ(mainWindow(), nullptr);
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    EXPECT_EQ(mainWindow(), &main);
}

TEST_F(LookupTest, ViewsOfAKindInPreOrderRootFirst) {
    QPushButton root;
    auto* inner = new QWidget(&root);
    auto* first = new QPushButton(inner);
    auto* field = new QLineEdit(&root);
    auto* second = new QPushButton(&root);
    // The root is part of the result when it is of the kind itself. The plain widget between the
    // root and the first button is searched but not listed, and a null root gives an empty list.
    EXPECT_EQ(views<QPushButton>(&root), (std::vector<QPushButton*>{&root, first, second}));
    EXPECT_EQ(views<QLineEdit>(&root), std::vector<QLineEdit*>{field});
    EXPECT_TRUE(views<QPushButton>(nullptr).empty());
}

TEST_F(LookupTest, SheetIsAWindowModalDialogAndPopoverATopLevelByClassName) {
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    showWindow(main);
    EXPECT_EQ(sheet(&main), nullptr);
    EXPECT_EQ(popover(), nullptr);

    auto* dialog = new QDialog(&main);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    // These checks keep a dialog that failed to open apart from a lookup that failed to find it.
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_TRUE(dialog->isWindow());
    ASSERT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet(&main), dialog);
    // The dialog stays visible, so modality alone decides: without it the same dialog is no longer
    // a sheet.
    dialog->setWindowModality(Qt::NonModal);
    EXPECT_EQ(sheet(&main), nullptr);

    StandInPopover pop;
    pop.show();
    EXPECT_EQ(popover(), &pop);
}

// The settings window by name in any case, else a small ordinary window
// that is not a main one; a shown main window is neither hidden nor
// minimised; windows come in the order they were made.
TEST_F(LookupTest, SettingsAndShownMainWindowsInTheOrderOfTheirWindows) {
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    main.resize(1000, 700);
    showWindow(main);
    EXPECT_EQ(shownMainWindow(), &main);
    EXPECT_EQ(settingsWindow(), nullptr) << "the main window is no settings window";

    // The windows stay open from here on, so each step also checks that the earlier ones still
    // don't match. A width of 1000 is too much and 640 passes; the tooltip is small enough but of
    // the wrong window type.
    QWidget wide;
    wide.resize(1000, 500);
    showWindow(wide);
    EXPECT_EQ(settingsWindow(), nullptr) << "too wide";
    QWidget tip(nullptr, Qt::ToolTip);
    tip.resize(200, 40);
    tip.show();
    EXPECT_EQ(settingsWindow(), nullptr) << "not an ordinary window";
    QWidget small;
    small.resize(640, 480);
    showWindow(small);
    EXPECT_EQ(settingsWindow(), &small);
    QWidget named;
    named.setObjectName(QStringLiteral("orvaneSettingsWindow"));
    // Larger than the window refused above as too wide, so the name must be tried before the size.
    named.resize(1200, 800);
    showWindow(named);
    EXPECT_EQ(settingsWindow(), &named) << "the name wins, whatever the size";
    // A hidden window no longer counts, even with the right name, and the search falls back to the
    // small one.
    named.hide();
    EXPECT_EQ(settingsWindow(), &small);

    const QList<QWidget*> order = topLevels();
    const auto at = [&order](const QWidget* w) {
        // The list holds non-const pointers and indexOf() wants the same type; nothing is changed
        // through the pointer.
        return order.indexOf(const_cast<QWidget*>(w));
    };
    EXPECT_LT(at(&main), at(&wide));
    EXPECT_LT(at(&wide), at(&small));
    EXPECT_LT(at(&small), at(&named));

    // Qt still calls a minimised window visible, so isShown() can't go by isVisible() alone.
    main.showMinimized();
    EXPECT_FALSE(isShown(main));
    EXPECT_EQ(shownMainWindow(), nullptr);
    EXPECT_EQ(sheetOr(&main), &main) << "no sheet: the window itself";
    EXPECT_EQ(sheetOr(nullptr), nullptr);
}

TEST_F(LookupTest, SidebarRowIsTheIndexOfTheRowAnchor) {
    QStandardItemModel model;
    auto* home = new QStandardItem(QStringLiteral("Home"));
    home->setData(QStringLiteral("row-Home"), testIDRole);
    // The untagged row comes first, so the tagged one is at row 1 and a lookup that took the first
    // row would fail.
    model.appendRow(new QStandardItem(QStringLiteral("untagged")));
    model.appendRow(home);
    QListView view;
    view.setModel(&model);
    showWindow(view);
    EXPECT_EQ(sidebarRow(&view, QStringLiteral("row-Home")), model.index(1, 0));
    EXPECT_EQ(sidebarRow(nullptr, QStringLiteral("row-Home")), std::nullopt);
    QListView other;
    // A view without a model gives no row, just like a null view or a row that has been removed.
    EXPECT_EQ(sidebarRow(&other, QStringLiteral("row-Home")), std::nullopt);
    model.removeRow(1);
    EXPECT_EQ(sidebarRow(&view, QStringLiteral("row-Home")), std::nullopt);
}

// A card whose context menu is shown with popup() or run with exec().
class MenuCard : public QWidget {
public:
    explicit MenuCard(bool stackMenu) : stackMenu_(stackMenu) {
        setObjectName(QStringLiteral("card"));
        resize(300, 200);
    }
    // Holds entry numbers rather than titles, because two entries read "Play Next" and a title
    // couldn't tell which one was picked.
    QStringList triggered;
    int menuResults = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (stackMenu_) {
            // exec() runs its own event loop and returns once the menu has closed, so the menu can
            // live on the stack.
            QMenu menu;
            fill(menu);
            if (menu.exec(event->globalPos()))
                ++menuResults;
        } else {
            // popup() returns at once, so this menu has to outlive the event handler; it deletes
            // itself when it closes.
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            fill(*menu);
            menu->popup(event->globalPos());
        }
    }

private:
    void fill(QMenu& menu) {
        const QStringList titles{QStringLiteral("&Play Next"),
                                 QStringLiteral("Add to End of Up Next"), QString(),
                                 QStringLiteral("Play Next")};
        // The empty title at 2 becomes a separator but keeps its number, so the entries report 0,
        // 1 and 3.
        for (int n = 0; n < titles.size(); ++n) {
            if (titles[n].isEmpty()) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(titles[n]);
            connect(action, &QAction::triggered, this,
                    [this, n] { triggered.append(QString::number(n)); });
        }
        // Neither the submenu nor its entry is connected, so they never add to the triggered list.
        menu.addMenu(QStringLiteral("Add to Collection"))->addAction(QStringLiteral("Watch Later"));
    }
    bool stackMenu_;
};

// Given to the probe as a function, not as a task: a QCoro task would start clicking as soon as it
// was made, before the probe had begun.
QCoro::Task<> rightClickCard() {
    auto clicking = click(QStringLiteral("card"), {0.5, 0.5}, 1, Qt::NoModifier, true);
    co_await std::move(clicking);
}

// The parameter goes to MenuCard: true runs the menu with exec(), false shows it with popup().
class MenuProbeTest : public UITestCase, public ::testing::WithParamInterface<bool> {};

TEST_P(MenuProbeTest, PicksTheFirstEqualTitleAfterTheMenuCloses) {
    MenuCard card(GetParam());
    showWindow(card);
    const QStringList titles =
        waitForTask(contextMenu(rightClickCard, QStringLiteral("Play Next")));
    // The titles come back without mnemonics, with an empty string for the separator. The submenu
    // is listed by its own title and its contents are left out.
    EXPECT_EQ(
        titles,
        (QStringList{QStringLiteral("Play Next"), QStringLiteral("Add to End of Up Next"),
                     QString(), QStringLiteral("Play Next"), QStringLiteral("Add to Collection")}));
    // Entries 0 and 3 are equal once the mnemonic is gone; the first one wins and is triggered
    // once.
    EXPECT_EQ(card.triggered, QStringList{QStringLiteral("0")});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Views act on the action's signal; exec() itself returns nothing.
    EXPECT_EQ(card.menuResults, 0);
}

TEST_P(MenuProbeTest, WithoutAPickOnlyListsAndCloses) {
    MenuCard card(GetParam());
    showWindow(card);
    const QStringList titles = waitForTask(contextMenu(rightClickCard));
    EXPECT_EQ(titles.size(), 5);
    EXPECT_TRUE(card.triggered.isEmpty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A pick no item carries only closes the menu.
    const QStringList again =
        waitForTask(contextMenu(rightClickCard, QStringLiteral("Watch Later")));
    EXPECT_EQ(again.size(), 5);
    EXPECT_TRUE(card.triggered.isEmpty());
}

TEST_F(LookupTest, ProbeWithoutAMenuGivesNoTitles) {
    QWidget plain;
    plain.setObjectName(QStringLiteral("plain"));
    showWindow(plain);
    // The given function opens nothing, and the probe has to come back with an empty list instead
    // of waiting for a menu forever.
    const QStringList titles = waitForTask(contextMenu([]() -> QCoro::Task<> { co_return; }));
    EXPECT_TRUE(titles.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(PopupAndExec, MenuProbeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "exec" : "popup"; });

} // namespace
} // namespace orvane::UITest::testing
