// The player screen's layout: the side panel by width, its tabs and their
// views, the full-screen chrome, and the overlays over the video.
#include "AnimationClock.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/Capsule.h"
#include "PlayerScreen/CaptionOverlay.h"
#include "PlayerScreen/LiveTimeline.h"
#include "PlayerScreen/LoadingBadge.h"
#include "PlayerScreen/PanelTabBar.h"
#include "PlayerScreen/PanelViews.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/SidePanel.h"
#include "PlayerScreen/ToastView.h"
#include "PlayerScreen/VideoArea.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "ScreenFixture.h"
#include "Shell/Contrast.h"
#include "Shell/TextStyles.h"
#include "TaskOutcome.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace orvane::testing {
namespace {

// The screen is built by makeScreen() and not during set-up, so a test can store a video, choose a
// panel or script the engine's answers before the widgets first read the model. Call makeScreen()
// before panelVisible(), which goes through the screen pointer.
class PlayerScreenTest : public ScreenFixture {
protected:
    PlayerScreen& makeScreen(QSize size = {1200, 700}) {
        screen = new PlayerScreen(*env, nullptr, engine.get());
        host(*screen, size);
        return *screen;
    }
    // Keeps the height at 700, so the width alone decides what changes, and settles so that the
    // checks after it see the finished layout.
    void resizeTo(int width) {
        window->resize(width, 700);
        settle();
    }
    // isVisible() also depends on the parents being shown, so this is true just when the panel is
    // really on display in the hosted window.
    bool panelVisible() const { return screen->sidePanel().isVisible(); }

    PlayerScreen* screen = nullptr;
};

// The panel shows when two separate conditions hold: panelFits(), which follows the width, and
// showPanel(), which is the user's choice. The widths 940 and 939 pin the limit to the pixel, with
// 940 still fitting.
TEST_F(PlayerScreenTest, SidePanelShowsFrom940PixelsWideAndKeepsTheUsersChoice) {
    AnimationClock animations; // the column's glide ends when the test says
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen({940, 700});
    EXPECT_TRUE(panelVisible());
    EXPECT_TRUE(model->panelFits());
    EXPECT_EQ(screen->sidePanel().width(), SidePanel::panelWidth);

    resizeTo(939);
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(model->panelFits());
    // The narrow window must leave the choice alone. If it cleared showPanel(), widening to 940
    // again would not bring the panel back.
    EXPECT_TRUE(model->showPanel());
    // The video column takes the whole width, once it has glided there.
    animations.advance(std::chrono::seconds(1));
    EXPECT_EQ(screen->videoArea().width(), 939);

    resizeTo(940);
    EXPECT_TRUE(panelVisible());
    EXPECT_TRUE(model->panelFits());

    // The title bar's choice hides it without touching the fit.
    model->setShowPanel(false);
    settle();
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(model->panelFits());
    model->setShowPanel(true);
    settle();
    EXPECT_TRUE(panelVisible());
}

TEST_F(PlayerScreenTest, TabsShareTheBarByTheirLabels) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen({1440, 900});
    PanelTabBar& bar = screen->sidePanel().tabBar();
    EXPECT_EQ(bar.objectName(), QStringLiteral("panel"));
    // Where the UI automation clicks for Up Next: 70 % across the bar.
    const QPoint station(bar.width() * 7 / 10, bar.height() / 2);
    // childAt() gives the child that really covers the point, so this fails if the tabs' shares of
    // the width move. In a bar 340 wide the point lies at x = 340 * 7 / 10 = 238.
    EXPECT_EQ(bar.childAt(station), bar.tab(PlayerPanel::upNext));
    QTest::mouseClick(bar.tab(PlayerPanel::upNext), Qt::LeftButton);
    EXPECT_EQ(model->panel(), PlayerPanel::upNext);
    // Text tabs are wider than the symbol tabs.
    EXPECT_GT(bar.tab(PlayerPanel::transcript)->width(), bar.tab(PlayerPanel::info)->width());
    EXPECT_EQ(bar.tab(PlayerPanel::info)->toolTip(), plainToolTip(QStringLiteral("Info")));
}

// video() builds both kinds of video the same way, so the id, and the title made from it, are all
// that tell the two sites apart here.
TEST_F(PlayerScreenTest, CommentsTabOnlyForVideosOfTheVideoSite) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen();
    PanelTabBar& bar = screen->sidePanel().tabBar();
    model->setPanel(PlayerPanel::comments);
    settle();
    EXPECT_TRUE(bar.tab(PlayerPanel::comments)->isVisible());

    open(video(QStringLiteral("vimeo.12345")));
    // The selected panel has just lost its tab, so the model has to move to info; otherwise the
    // side panel would show a view with no tab to match.
    EXPECT_EQ(model->panel(), PlayerPanel::info);
    EXPECT_FALSE(bar.tab(PlayerPanel::comments)->isVisible());
    // The button is checked apart from the model, because the bar has to follow a change it did
    // not get from a click.
    EXPECT_TRUE(bar.tab(PlayerPanel::info)->isChecked());

    open(video(QStringLiteral("bbbbbbbbbbb")));
    EXPECT_TRUE(bar.tab(PlayerPanel::comments)->isVisible());
    // The tab returns with the next video but the selection does not: having been moved to info,
    // the model stays there.
    EXPECT_EQ(model->panel(), PlayerPanel::info);
}

// Here the panel is chosen before the screen exists, so no bar is there to react to the change.
// The correction must come from building or showing the bar, not just from a later change of video
// or panel.
TEST_F(PlayerScreenTest, CommentsSelectedForAnotherSitesVideoGiveWayWhenTheBarFirstShows) {
    open(video(QStringLiteral("vimeo.12345")));
    model->setPanel(PlayerPanel::comments);
    makeScreen();
    EXPECT_EQ(model->panel(), PlayerPanel::info);
}

TEST_F(PlayerScreenTest, EachTabChangeMakesItsViewAnewSlidingByDirection) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen();
    SidePanel& panel = screen->sidePanel();
    // A QPointer turns null when its object is deleted, which is how the test sees that an old
    // view is gone without touching freed memory.
    QPointer<QWidget> chapters = panel.currentView();
    ASSERT_TRUE(chapters);
    EXPECT_EQ(chapters->objectName(), QStringLiteral("chaptersPanel"));

    QTest::mouseClick(panel.tabBar().tab(PlayerPanel::notes), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->panel(), PlayerPanel::notes);
    EXPECT_EQ(panel.currentView()->objectName(), QStringLiteral("notesPanel"));
    // The sign carries the direction: chapters to notes gives plus slideDistance, and the way back
    // further down gives minus.
    EXPECT_EQ(panel.lastSlide(), SidePanel::slideDistance);
    // Objects passed to deleteLater() go when an event loop gets to their deferred-delete events.
    // Sending those events by hand makes the deletion happen now, so the next line can check it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(chapters) << "the old view stays";

    QPointer<QWidget> notes = panel.currentView();
    model->setPanel(PlayerPanel::notes); // already selected: nothing happens
    settle();
    // The same pointer proves that the view was kept. A rebuilt one would carry the same object
    // name, so comparing names would not show the difference.
    EXPECT_EQ(panel.currentView(), notes.data());

    model->setPanel(PlayerPanel::chapters);
    settle();
    EXPECT_EQ(panel.lastSlide(), -SidePanel::slideDistance);
    EXPECT_EQ(panel.currentView()->objectName(), QStringLiteral("chaptersPanel"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(notes);
    // Settled in place, filling the area.
    settle(400);
    EXPECT_EQ(panel.currentView()->x(), 0);

    model->setPanel(PlayerPanel::info);
    settle();
    EXPECT_EQ(panel.currentView()->objectName(), QStringLiteral("infoPanel"));
}

TEST_F(PlayerScreenTest, FullScreenFloatsTheChromeOverTheVideoAndLiftsTheCaptions) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen();
    VideoArea& area = screen->videoArea();
    EXPECT_TRUE(area.slot().controls());
    EXPECT_LT(area.height(), screen->height()) << "the bar sits under the video in a window";

    model->setIsFullScreen(true);
    settle();
    // In a window the video stops above the bar; in full screen it must cover the whole screen
    // widget, with the chrome lying over its lower edge.
    EXPECT_EQ(area.geometry(), screen->rect());
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(screen->chrome().isVisible());
    EXPECT_EQ(screen->chrome().geometry().bottom(), screen->rect().bottom());
    EXPECT_FALSE(area.slot().controls()) << "no minimal controls in full screen";
    EXPECT_EQ(area.captions().lift(), VideoArea::chromeLift);
    // White is expected whatever the application's own palette is, because the chrome now lies on
    // the video and not on a window background.
    EXPECT_EQ(screen->chrome().palette().color(QPalette::WindowText), QColor(Qt::white));

    // Pointing at the chrome keeps it; leaving lets the player model hide it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent() delivers straight to the chrome and returns when it has been handled, so no real
    // pointer is needed and the model can be read on the next line.
    QCoreApplication::sendEvent(&screen->chrome(), &enter);
    EXPECT_TRUE(model->pointerOnChrome());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&screen->chrome(), &leave);
    EXPECT_FALSE(model->pointerOnChrome());

    fake->play(1);
    ASSERT_TRUE(waitUntil([&] { return model->isPlaying(); }));
    model->pokeChrome();
    // The fixture's clock is virtual, so the delay passes without a real wait. The extra 100 ms
    // puts the time past the deadline and not right on it.
    advance(PlayerModel::chromeHideDelay + std::chrono::milliseconds(100));
    ASSERT_FALSE(model->chromeVisible());
    settle();
    EXPECT_FALSE(screen->chrome().isVisible());
    // lift() is where the captions are to go and is 0 at once; shownLift() is where they are drawn
    // and gets there by animation, hence the longer settle before it is checked.
    EXPECT_EQ(area.captions().lift(), 0);
    settle(400);
    EXPECT_EQ(area.captions().shownLift(), 0) << "the captions move down";

    // Full screen is left while the chrome is hidden, so this also checks that the bar under the
    // video comes back from that state.
    model->setIsFullScreen(false);
    settle();
    EXPECT_TRUE(panelVisible()) << "the panel comes back on leaving full screen";
    EXPECT_TRUE(screen->chrome().isVisible());
    EXPECT_TRUE(area.slot().controls());
}

// What a site or a user wrote may hold a run with no blank in it (a row of
// "=", a long address, a name): it wraps or gives way inside the 340 pixel
// panel and never pushes a control out of it.
TEST_F(PlayerScreenTest, LongUnbrokenRunsStayInsideTheSidePanel) {
    PanelViews::install(*env);
    const QString run(300, u'=');
    const QString address = QStringLiteral("https://example.com/") + QString(300, u'a');
    VideoMeta meta = video(QStringLiteral("aaaaaaaaaaa"));
    meta.title = run;
    meta.channel = QString(300, u'W');
    meta.channelURL = QStringLiteral("https://www.youtube.com/channel/UCkitTourChannel0000000");
    // Blanks surround the run and the address, so a label that wraps just between words would
    // still be forced wider by the 300 characters in each.
    meta.description = QStringLiteral("Before ") + run + QStringLiteral(" after ") + address;
    meta.chapters = {{0, 300, run}, {300, 600, QStringLiteral("Second")}};
    // The reply is scripted before the comments panel is opened, so the request finds it. Both the
    // author and the text are unbroken, as each is laid out in the panel.
    answer("comments", json::Value{{"result",
                                    {{"comments",
                                      {{{"id", "c1"},
                                        {"text", address.toStdString()},
                                        {"author", std::string(300, 'W')},
                                        {"like_count", 12}}}}}}});
    open(meta);
    model->addBookmark();
    // Stops the test here if no bookmark was made, since front() on an empty list is undefined.
    ASSERT_FALSE(model->bookmarks().empty());
    // This is a copy, so the long note reaches the model through updateBookmark() and not by the
    // assignment.
    Bookmark noted = model->bookmarks().front();
    noted.note = run;
    model->updateBookmark(noted);
    makeScreen({1200, 700});

    for (PlayerPanel panel :
         {PlayerPanel::chapters, PlayerPanel::notes, PlayerPanel::comments, PlayerPanel::info}) {
        SCOPED_TRACE(rawValue(panel).toStdString());
        model->setPanel(panel);
        settle(400);
        // Comments arrive later than the view. Measuring before they are ready would test a panel
        // without the long texts in it.
        if (panel == PlayerPanel::comments) {
            ASSERT_TRUE(
                waitUntil([&] { return model->commentsState() == TranscriptState::ready; }));
        }
        settle(100);
        SidePanel& side = screen->sidePanel();
        // The panel's own width comes first: a panel stretched by its contents would still contain
        // them, and the checks below would pass for the wrong reason.
        ASSERT_EQ(side.width(), SidePanel::panelWidth);
        for (QWidget* widget : side.findChildren<QWidget*>()) {
            // Hidden widgets are skipped because their geometry may never have been laid out.
            // isVisibleTo() asks about the state below the side panel, whatever holds for the
            // window.
            if (!widget->isVisibleTo(&side))
                continue;
            // Widgets sit at different depths, so each position is mapped to the panel's
            // coordinates before it is compared.
            const QRect placed(widget->mapTo(&side, QPoint(0, 0)), widget->size());
            // QRect::right() is left + width - 1, so in a panel 340 wide the last allowed column
            // is 339.
            EXPECT_LE(placed.right(), side.width() - 1)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << " reaches " << placed.right();
        }
        for (QAbstractScrollArea* area : side.findChildren<QAbstractScrollArea*>()) {
            if (area->isVisibleTo(&side)) {
                // A maximum of 0 means there is nothing to scroll to. This catches item views too,
                // whose rows are painted and are not widgets that the loop above could measure.
                EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                    << area->objectName().toStdString() << " scrolls sideways";
            }
        }
    }
}

// The full-screen bar gives its controls a dark scheme of their own: the
// live timeline's "You can go back" line turns light with it, and the
// buttons' fills turn dark, so checked toggles keep their white symbols.
TEST_F(PlayerScreenTest, TheFullScreenBarsDarkSchemeReachesItsLinesAndButtonFills) {
    QWidget bar;
    // The timeline is made before the palette is set, so its line has to take up a later change
    // from its parent and not merely start out with the right colour.
    auto* timeline = new LiveTimeline(*env, &bar);
    auto* line = timeline->findChild<QLabel*>(QStringLiteral("liveWindowLine"));
    ASSERT_NE(line, nullptr);
    const QPalette dark = Capsule::darkPalette(bar.palette());
    bar.setPalette(dark);
    const QColor behindTheBar(0x1e, 0x1e, 0x1e);
    EXPECT_GE(contrastRatio(line->palette().color(QPalette::WindowText), behindTheBar),
              textContrast);
    for (QPalette::ColorRole fill : {QPalette::Button, QPalette::Midlight, QPalette::Mid})
        EXPECT_GE(contrastRatio(dark.color(QPalette::ButtonText), dark.color(fill)), textContrast)
            << "white on the fill of role " << fill;
    // Disabled buttons have a colour group of their own in the palette, so their text is checked
    // separately.
    EXPECT_GE(contrastRatio(dark.color(QPalette::Disabled, QPalette::ButtonText), behindTheBar),
              textContrast);
}

TEST_F(PlayerScreenTest, DoubleClickOnTheVideoTogglesFullScreen) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen();
    // The model needs the window here because the test looks at the real window state, where the
    // full-screen test above just sets the model's flag.
    model->setWindow(window.get());
    QTest::mouseDClick(&screen->videoArea().slot(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    // A single click does nothing of the sort.
    QTest::mouseClick(&screen->videoArea().slot(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
}

// The font is 4.2 % of the height held between 15 and 40, the width is 80 % of the area's, and the
// bottom inset is the larger of the lift and 6 % of the height.
TEST(CaptionGeometry, SizeAndPlaceFollowTheAreaAndTheLift) {
    struct Case {
        QSizeF area;
        double lift;
        CaptionOverlay::Geometry expected;
    };
    // For 1600 x 1000 the font would be 42 and is capped at 40, and the inset is 60 until a lift
    // of 130 beats it. At a height of 300 the font would be 12.6 and is raised to 15. At 2500 the
    // 6 % gives 150, which wins over 130.
    const std::vector<Case> cases{
        {{1600, 1000}, 0, {40, 1280, 60}},    // the cap
        {{800, 300}, 0, {15, 640, 18}},       // the floor
        {{1000, 500}, 0, {21, 800, 30}},      // 4.2 % of the height
        {{1600, 1000}, 130, {40, 1280, 130}}, // above the chrome
        {{4000, 2500}, 130, {40, 3200, 150}}, // 6 % outgrows the lift
    };
    for (const Case& c : cases) {
        const CaptionOverlay::Geometry g = CaptionOverlay::geometry(c.area, c.lift);
        EXPECT_DOUBLE_EQ(g.fontSize, c.expected.fontSize) << c.area.height();
        EXPECT_DOUBLE_EQ(g.maxWidth, c.expected.maxWidth) << c.area.width();
        EXPECT_DOUBLE_EQ(g.bottomInset, c.expected.bottomInset) << c.area.height() << " " << c.lift;
    }
}

TEST_F(PlayerScreenTest, ToastsAreReplacedByTheirIdAndUndoRunsOnce) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen();
    ToastView& toast = screen->videoArea().toast();
    EXPECT_FALSE(toast.isVisible());

    model->show(QStringLiteral("Same words"));
    settle();
    ASSERT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.text(), QStringLiteral("Same words"));
    EXPECT_FALSE(toast.undoButton()->isVisible()) << "no Undo without an undo action";
    // The id is what tells two toasts apart, since their texts are equal here.
    const QUuid first = toast.toastID();
    model->show(QStringLiteral("Same words"));
    settle();
    EXPECT_NE(toast.toastID(), first) << "the same text is still a new toast";
    // With this attribute the mouse passes through the toast and its children to the video. Undo
    // must therefore be a widget beside the toast, and the test below checks that it is placed
    // over it.
    EXPECT_TRUE(toast.testAttribute(Qt::WA_TransparentForMouseEvents));

    int undone = 0;
    model->show(QStringLiteral("Removed"), [&] { ++undone; });
    settle(400);
    QPushButton* undo = toast.undoButton();
    ASSERT_TRUE(undo->isVisible());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    // The link sits on the capsule.
    EXPECT_TRUE(toast.geometry().contains(undo->geometry().center()));
    QTest::mouseClick(undo, Qt::LeftButton);
    // No settle comes between the clicks, so the action must be used up by the first one and not
    // by a later update of the view.
    QTest::mouseClick(undo, Qt::LeftButton);
    settle();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(model->toast());
    EXPECT_FALSE(toast.isVisible());
    EXPECT_FALSE(undo->isVisible());
}

TEST_F(PlayerScreenTest, TheLoadingBadgeShowsWhileTheModelLoads) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen();
    LoadingBadge& badge = screen->videoArea().badge();
    EXPECT_FALSE(badge.isVisible());
    // A link the library does not hold is resolved first, slowly here.
    answer("resolve", json::Value{{"delay", 2.0}, {"error", "Video unavailable"}});
    auto opening = model->open(QStringLiteral("https://www.youtube.com/watch?v=ccccccccccc"));
    // Read before any events are processed, so open() has to set the loading text itself before it
    // returns.
    ASSERT_TRUE(model->loading());
    settle();
    ASSERT_TRUE(badge.isVisible());
    EXPECT_EQ(badge.text(), *model->loading());
    const QPoint centre = badge.geometry().center();
    const QPoint areaCentre = screen->videoArea().rect().center();
    // Centres are whole pixels, so an odd size inside an even one can be off by one on each axis;
    // the sum of both may reach 2.
    EXPECT_LE((centre - areaCentre).manhattanLength(), 2);
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The scripted answer is an error after a delay, so this checks that the badge goes away when
    // loading fails.
    ASSERT_TRUE(waitUntil([&] { return !model->loading(); }, 20000));
    settle();
    EXPECT_FALSE(badge.isVisible());
}

} // namespace
} // namespace orvane::testing
