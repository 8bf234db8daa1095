// The title-bar row: enabled states and help tags per situation, the title,
// focus on request, the sidebar after a search, the spinner.
#include "ContentFixture.h"
#include "Tavrel/TitlebarTitle.h"
#include "Shell/TextStyles.h"
#include "Shell/TitlebarRow.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace orvane;
using namespace orvane::testing;

namespace {

class TitlebarRowTest : public ContentFixture {
protected:
    TitlebarRow& makeRow(QSize size = {1100, 52}) {
        row = new TitlebarRow(*env);
        host(*row, size);
        return *row;
    }
    QWidget* control(const char* name) const {
        return row->findChild<QWidget*>(QString::fromLatin1(name));
    }
    QString tip(const char* name) const { return control(name)->toolTip(); }

    TitlebarRow* row = nullptr;
};

TEST_F(TitlebarRowTest, EnabledStatesAndHelpTagsPerSituation) {
    makeRow();
    EXPECT_EQ(tip("mode"), QStringLiteral("Now Playing (Ctrl+1) · Library (Ctrl+2)"));
    EXPECT_EQ(tip("add"), QStringLiteral("Add videos: links, playlists or channels (Ctrl+N)"));
    EXPECT_EQ(tip("linkField"), QStringLiteral("Paste a YouTube link, or type to search (Ctrl+L)"));
    EXPECT_TRUE(control("add")->isEnabled());

    // Library mode, sidebar shown, then hidden by the toggle.
    EXPECT_TRUE(control("sidebar")->isEnabled());
    // The tip names every key the menu binds for it.
    EXPECT_EQ(tip("sidebar"), QStringLiteral("Hide the sidebar (F9 or Ctrl+Alt+S)"));
    EXPECT_FALSE(control("sidePanel")->isEnabled());
    EXPECT_EQ(tip("sidePanel"), QStringLiteral("The side panel is part of Now Playing (Ctrl+1)"));
    QTest::mouseClick(control("sidebar"), Qt::LeftButton);
    EXPECT_FALSE(defaults->get<bool>(QStringLiteral("showSidebar"), true));
    EXPECT_EQ(tip("sidebar"), QStringLiteral("Show the sidebar (F9 or Ctrl+Alt+S)"));

    // Player mode through the picker, no video.
    QTest::mouseClick(control("modeNowPlaying"), Qt::LeftButton);
    EXPECT_EQ(model->mode(), AppMode::player);
    EXPECT_FALSE(control("sidebar")->isEnabled());
    EXPECT_EQ(tip("sidebar"), QStringLiteral("The sidebar is part of Library (Ctrl+2)"));
    EXPECT_FALSE(control("sidePanel")->isEnabled());
    EXPECT_EQ(
        tip("sidePanel"),
        QStringLiteral("Chapters, transcript, notes and Up Next appear when a video is open"));

    loadVideo(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("A video"));
    model->setPanelFits(false);
    EXPECT_FALSE(control("sidePanel")->isEnabled());
    EXPECT_EQ(
        tip("sidePanel"),
        QStringLiteral("Make the window wider to show chapters, transcript, notes and Up Next"));
    model->setPanelFits(true);
    model->setShowPanel(false);
    EXPECT_TRUE(control("sidePanel")->isEnabled());
    EXPECT_EQ(tip("sidePanel"), QStringLiteral("Show chapters, transcript, notes and Up Next"));
    QTest::mouseClick(control("sidePanel"), Qt::LeftButton);
    EXPECT_TRUE(model->showPanel());
    EXPECT_EQ(tip("sidePanel"), QStringLiteral("Hide the side panel"));

    QTest::mouseClick(control("modeLibrary"), Qt::LeftButton);
    EXPECT_EQ(model->mode(), AppMode::library);
}

TEST_F(TitlebarRowTest, TitlePerModeTruncatedWithTheFullTitleAsItsTip) {
    makeRow({900, 52});
    auto* title = row->findChild<TitlebarTitle*>(QStringLiteral("title"));
    EXPECT_EQ(title->text(), QStringLiteral("Home"));
    model->setPage(LibraryPage::of(LibraryPage::Kind::watchLater));
    EXPECT_EQ(title->text(), QStringLiteral("Watch Later"));
    model->setMode(AppMode::player);
    EXPECT_EQ(title->text(), QStringLiteral("Orvane"));

    const QString longTitle =
        QStringLiteral("<b>A very long talk</b> ") + QString(200, QLatin1Char('x'));
    loadVideo(QStringLiteral("dQw4w9WgXcQ"), longTitle);
    EXPECT_EQ(title->text(), longTitle);
    EXPECT_EQ(title->toolTip(), plainToolTip(longTitle));
    EXPECT_TRUE(title->toolTip().contains(QStringLiteral("&lt;b&gt;"))) << "markup stays text";
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    // The title gives way: every other control keeps its size.
    EXPECT_EQ(control("linkField")->width(), 260);
    EXPECT_EQ(control("linkField")->height(), 28);
    EXPECT_GT(control("add")->width(), 0);
    EXPECT_LE(title->geometry().right(), control("linkField")->geometry().left());
}

TEST_F(TitlebarRowTest, FocusMovesInOnEveryRaiseButNotAtFirstShow) {
    model->raiseFocusSearch(); // before the row: not its change
    makeRow();
    // As in the main window, whose content holds the focus: the row's
    // buttons take it only from Tab.
    window->setFocus();
    window->activateWindow();
    settle();
    auto* input = row->findChild<QLineEdit*>(QStringLiteral("linkInput"));
    EXPECT_FALSE(input->hasFocus());
    for (int i = 0; i < 2; ++i) {
        control("add")->setFocus();
        model->raiseFocusSearch();
        settle();
        EXPECT_TRUE(input->hasFocus()) << "raise " << i;
    }
    model->raiseFocusSearch(); // already focused: stays focused
    EXPECT_TRUE(input->hasFocus());
}

TEST_F(TitlebarRowTest, SubmitShowsTheSidebarOnlyForASearch) {
    QStringList submitted;
    env->submit = [&](const QString& text) {
        submitted << text;
        if (!text.startsWith(QStringLiteral("https://")))
            model->setPage(LibraryPage::of(LibraryPage::Kind::search));
    };
    defaults->set(QStringLiteral("showSidebar"), false);
    makeRow();
    auto* input = row->findChild<QLineEdit*>(QStringLiteral("linkInput"));
    QTest::keyClicks(input, QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_FALSE(defaults->get<bool>(QStringLiteral("showSidebar"), true));
    input->clear();
    QTest::keyClicks(input, QStringLiteral(" cooking pasta "));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(defaults->get<bool>(QStringLiteral("showSidebar"), false));
    EXPECT_EQ(submitted, (QStringList{QStringLiteral("https://youtu.be/dQw4w9WgXcQ"),
                                      QStringLiteral(" cooking pasta ")}));
    EXPECT_EQ(input->text(), QStringLiteral(" cooking pasta ")) << "the field keeps its text";
}

TEST_F(TitlebarRowTest, SpinnerShowsInsideTheFieldWhileSearching) {
    bool searching = false;
    env->searching = [&] {
        return searching;
    };
    makeRow();
    auto* spinner = control("linkField")->findChild<QWidget*>(QStringLiteral("spinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isVisible());
    searching = true;
    row->refresh();
    settle();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(control("linkField")->width(), 260);
    EXPECT_GT(spinner->x(), row->findChild<QLineEdit*>(QStringLiteral("linkInput"))->x());
}

TEST_F(TitlebarRowTest, AddOpensTheAddVideosSheet) {
    makeRow();
    QTest::mouseClick(control("add"), Qt::LeftButton);
    EXPECT_TRUE(model->showAdd());
}

// Narrower rows take from the title and the link field first, then hide
// the mode picker, then the sidebar toggle; no two controls ever overlap
// and none is cut off; wider again, they come back.
TEST_F(TitlebarRowTest, NarrowRowsGiveWayWithoutOverlapping) {
    makeRow({1100, 52});
    struct Case {
        int width;
        bool mode, sidebar;
    };
    const Case cases[] = {
        {1100, true, true},  {820, true, true},  {440, false, true},
        {380, false, false}, {1000, true, true},
    };
    const char* const controls[] = {"sidebar", "mode",      "title",      "linkField",
                                    "add",     "sidePanel", "primaryMenu"};
    for (const Case& c : cases) {
        window->resize(c.width, 52);
        settle();
        ASSERT_EQ(row->width(), c.width) << "the row is never wider than its window";
        EXPECT_EQ(control("mode")->isVisible(), c.mode) << c.width;
        EXPECT_EQ(control("sidebar")->isVisible(), c.sidebar) << c.width;
        EXPECT_GE(control("linkField")->width(), TitlebarRow::narrowestFieldWidth) << c.width;
        EXPECT_LE(control("linkField")->width(), TitlebarRow::fieldWidth) << c.width;
        std::vector<QRect> shown;
        for (const char* name : controls) {
            const QWidget* widget = control(name);
            if (!widget->isVisible() || widget->width() == 0)
                continue;
            EXPECT_TRUE(row->rect().contains(widget->geometry())) << name << " at " << c.width;
            for (const QRect& other : shown)
                EXPECT_FALSE(widget->geometry().intersects(other)) << name << " at " << c.width;
            shown.push_back(widget->geometry());
        }
    }
    window->resize(1100, 52);
    settle();
    EXPECT_EQ(control("linkField")->width(), TitlebarRow::fieldWidth);
    EXPECT_GT(control("title")->width(), 100) << "a wide row gives the room to the title";
}

} // namespace

namespace {

// The row lies on the window's title strip and leaves its colour alone:
// nothing of its own is filled above and below its controls or behind the
// title, in either palette, so the strip shows one even colour.
TEST_F(TitlebarRowTest, PaintsNoBackgroundOfItsOwnOverTheStrip) {
    const QPalette original = QApplication::palette();
    QPalette dark(QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf7));
    makeRow();
    for (const QPalette& palette : {original, dark}) {
        QApplication::setPalette(palette);
        settle();
        const QImage image = row->grab().toImage();
        const QColor strip = image.pixelColor(0, 0);
        int otherShade = 0;
        for (int y : {0, 1, 2, image.height() - 3, image.height() - 2, image.height() - 1})
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != strip)
                    ++otherShade;
        EXPECT_EQ(otherShade, 0) << palette.color(QPalette::Window).name().toStdString();
        // Behind the title, right of its text.
        const QWidget* title = control("title");
        ASSERT_NE(title, nullptr);
        const QPoint behind = title->geometry().topRight() + QPoint(-2, 4);
        EXPECT_EQ(image.pixelColor(behind), strip);
    }
    QApplication::setPalette(original);
}

// What a screen reader reads of the row: every icon named after its tip's
// words, the screen switch a pair of radio buttons that pick the screen
// through their accessibility action, every control reached by Tab only.
TEST_F(TitlebarRowTest, IconsAreNamedAndTheScreenSwitchIsARadioPairPickedByItsAction) {
    makeRow();
    const auto name = [&](const char* control) {
        return QAccessible::queryAccessibleInterface(this->control(control))
            ->text(QAccessible::Name);
    };
    EXPECT_EQ(name("sidebar"), QStringLiteral("Hide the sidebar"));
    EXPECT_EQ(name("add"), QStringLiteral("Add videos: links, playlists or channels"));
    EXPECT_EQ(name("primaryMenu"), QStringLiteral("Main Menu"));
    EXPECT_EQ(name("linkInput"), QStringLiteral("Paste a YouTube link, or type to search"));
    for (const char* button : {"sidebar", "add", "sidePanel", "primaryMenu", "modeNowPlaying",
                               "modeLibrary"})
        EXPECT_EQ(control(button)->focusPolicy(), Qt::TabFocus) << button;

    QAccessibleInterface* library = QAccessible::queryAccessibleInterface(control("modeLibrary"));
    QAccessibleInterface* nowPlaying =
        QAccessible::queryAccessibleInterface(control("modeNowPlaying"));
    EXPECT_EQ(library->role(), QAccessible::RadioButton);
    EXPECT_EQ(nowPlaying->role(), QAccessible::RadioButton);
    EXPECT_EQ(nowPlaying->text(QAccessible::Name), QStringLiteral("Now Playing"));
    EXPECT_TRUE(library->state().checked);
    nowPlaying->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(model->mode(), AppMode::player);
    EXPECT_TRUE(nowPlaying->state().checked);
    EXPECT_FALSE(library->state().checked);
    // Qt's own toggle of the other segment, without a click, picks it too.
    static_cast<QToolButton*>(control("modeLibrary"))->toggle();
    settle();
    EXPECT_EQ(model->mode(), AppMode::library);
}

} // namespace
