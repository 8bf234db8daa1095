// The player screen as assistive technology and the keyboard meet it, in
// the process through Qt's accessibility interfaces (what the AT-SPI bridge
// reads): every icon-only control is named, the bar's controls take Tab but
// no click focus and show a ring when they have it, the accessibility
// actions change the model and the widget alike, the side panel's tabs are
// a page-tab list, and the timeline is a slider of the position.
#include "Player/PlayerModel.h"
#include "PlayerScreen/ControlBar.h"
#include "PlayerScreen/PanelTabBar.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/SidePanel.h"
#include "PlayerScreen/TimelineViews.h"
#include "ScreenFixture.h"
#include "Shell/Appearance.h"
#include "Tavrel/FocusRing.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <functional>

namespace orvane::testing {
namespace {

QAccessibleInterface* accessible(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = accessible(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Runs the control's accessibility action as assistive technology does.
void act(QWidget* widget, const QString& action) {
    QAccessibleInterface* face = accessible(widget);
    ASSERT_TRUE(face && face->actionInterface()) << widget->objectName().toStdString();
    ASSERT_TRUE(face->actionInterface()->actionNames().contains(action))
        << widget->objectName().toStdString() << " has no " << action.toStdString() << ": "
        << face->actionInterface()->actionNames().join(u',').toStdString();
    face->actionInterface()->doAction(action);
}

bool holdsColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

const CaptionTrack english{QStringLiteral("en"), QStringLiteral("English"), false,
                           QStringLiteral("https://captions.invalid/en"), std::nullopt};
const CaptionTrack french{QStringLiteral("fr"), QStringLiteral("French"), false,
                          QStringLiteral("https://captions.invalid/fr"), std::nullopt};

class ScreenAccessibility : public ScreenFixture {
protected:
    ControlBar& makeBar() {
        bar = new ControlBar(*env);
        host(*bar, {1100, 60});
        return *bar;
    }
    PlayerScreen& makeScreen() {
        TimelineViews::install(*env);
        screen = new PlayerScreen(*env, nullptr, engine.get());
        host(*screen, {1200, 700});
        return *screen;
    }
    QToolButton* control(const char* name) const {
        return find<QToolButton>(*window, QString::fromLatin1(name));
    }

    ControlBar* bar = nullptr;
    PlayerScreen* screen = nullptr;
};

// The control's own label where it has one, else the tip's words without the
// keys the tip names; what the tip says in full is the description.
TEST_F(ScreenAccessibility, EveryIconOnlyControlOfTheBarIsNamedByItsLabelOrItsTipsWords) {
    open(video(QStringLiteral("aaaaaaaaaaa")), {english, french});
    makeBar();
    const struct {
        const char* control;
        QString name;
    } cases[] = {
        {"previousChapter", QStringLiteral("Previous chapter")},
        {"back10", QStringLiteral("Back 10 seconds")},
        {"playPause", model->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play")},
        {"forward10", QStringLiteral("Forward 10 seconds")},
        {"nextChapter", QStringLiteral("Next chapter")},
        {"mute", QStringLiteral("Mute")},
        {"sponsorSkip",
         model->sponsorSkip()
             ? QStringLiteral("Skipping sponsor segments automatically. Click to stop")
             : QStringLiteral("Skip sponsor segments automatically, using SponsorBlock")},
        {"chapterStop", QStringLiteral("Pause when this chapter ends")},
        {"listenMode",
         QStringLiteral("Listen mode: drop the video to the lowest quality to save bandwidth")},
        {"captions", QStringLiteral("Show Captions")},
        {"captionLanguage", QStringLiteral("Caption Language")},
        {"bookmark", QStringLiteral("Add Bookmark")},
        {"fullScreen", QStringLiteral("Full Screen")},
        {"speed", QStringLiteral("1×")}, // a menu with a text label reads its text
    };
    for (const auto& c : cases) {
        QToolButton* button = control(c.control);
        ASSERT_TRUE(button) << c.control;
        EXPECT_TRUE(button->isVisible()) << c.control;
        EXPECT_EQ(accessibleName(button), c.name) << c.control;
    }
    EXPECT_EQ(accessible(control("back10"))->text(QAccessible::Description),
              QStringLiteral("Back 10 seconds (←)"));

    // Names follow the state they describe.
    model->toggleMute();
    model->setPauseAtChapterEnd(true);
    model->selectCaptionTrack(english);
    settle();
    EXPECT_EQ(accessibleName(control("mute")), QStringLiteral("Unmute"));
    EXPECT_EQ(accessibleName(control("chapterStop")),
              QStringLiteral("Will pause when this chapter ends. Click to cancel"));
    EXPECT_EQ(accessibleName(control("captions")), QStringLiteral("Hide Captions"));
    // A label of the control's own is kept whatever the tip says.
    EXPECT_TRUE(tip(*control("captions")).startsWith(QStringLiteral("Hide captions (C). Showing")));
}

TEST_F(ScreenAccessibility, TheBarsControlsTakeTabFocusButNoClickFocusAndShowARingWithIt) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeBar();
    QApplication::setActiveWindow(window.get());
    settle();
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << button->objectName().toStdString();
    }
    QToolButton* mute = control("mute");
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_FALSE(mute->hasFocus()) << "a click took the focus";

    const QColor ring = FocusRing::color(mute->palette());
    EXPECT_FALSE(holdsColour(mute->grab().toImage(), ring));
    mute->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(mute->hasFocus());
    EXPECT_TRUE(holdsColour(mute->grab().toImage(), ring)) << "no ring on the focused button";
}

// Qt's own accessibility action on a checkable button toggles it without a
// click: the control and the model must still agree afterwards.
TEST_F(ScreenAccessibility, AccessibilityActionsChangeTheModelAndTheControlAlike) {
    open(video(QStringLiteral("aaaaaaaaaaa")), {english});
    makeBar();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();
    const struct {
        const char* control;
        QString action;
        std::function<bool()> done;
    } cases[] = {
        {"chapterStop", toggle, [&] { return model->pauseAtChapterEnd(); }},
        {"sponsorSkip", toggle, [&] { return model->sponsorSkip(); }},
        {"listenMode", toggle, [&] { return model->listenMode(); }},
        {"mute", press, [&] { return model->isMuted(); }},
        {"bookmark", press, [&] { return model->bookmarkHere().has_value(); }},
    };
    for (const auto& c : cases) {
        const bool before = c.done();
        act(control(c.control), c.action);
        settle();
        EXPECT_NE(c.done(), before) << c.control;
        if (control(c.control)->isCheckable()) {
            EXPECT_EQ(control(c.control)->isChecked(), c.done()) << c.control;
        }
    }
    // The toggles go back the same way.
    act(control("chapterStop"), toggle);
    settle();
    EXPECT_FALSE(model->pauseAtChapterEnd());
    EXPECT_FALSE(control("chapterStop")->isChecked());

    // Captions: the model decides. With a track they come on...
    model->selectCaptionTrack(english);
    model->setShowCaptions(false);
    settle();
    ASSERT_FALSE(control("captions")->isChecked());
    act(control("captions"), toggle);
    settle();
    EXPECT_TRUE(model->showCaptions());
    EXPECT_TRUE(control("captions")->isChecked());
    act(control("captions"), toggle);
    settle();
    EXPECT_FALSE(model->showCaptions());
    EXPECT_FALSE(control("captions")->isChecked());
}

TEST_F(ScreenAccessibility, ACaptionsToggleTheModelRefusesStaysOff) {
    open(video(QStringLiteral("bbbbbbbbbbb")));
    makeBar();
    act(control("captions"), QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_FALSE(model->showCaptions() && model->captionTrack());
    EXPECT_FALSE(control("captions")->isChecked()) << "shows on while nothing changed";
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("This video has no captions"));
}

TEST_F(ScreenAccessibility, ThePanelsTabsAreAPageTabListWhoseTabsPickThePanel) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeScreen();
    PanelTabBar& tabs = screen->sidePanel().tabBar();
    EXPECT_EQ(accessible(&tabs)->role(), QAccessible::PageTabList);
    const struct {
        PlayerPanel panel;
        QString name;
    } cases[] = {
        {PlayerPanel::notes, QStringLiteral("Notes")},
        {PlayerPanel::info, QStringLiteral("Info")},
        {PlayerPanel::chapters, QStringLiteral("Chapters")},
    };
    for (const auto& c : cases) {
        QToolButton* tab = tabs.tab(c.panel);
        QAccessibleInterface* face = accessible(tab);
        EXPECT_EQ(face->role(), QAccessible::PageTab) << c.name.toStdString();
        EXPECT_EQ(face->text(QAccessible::Name), c.name);
        EXPECT_EQ(tab->focusPolicy(), Qt::TabFocus);
        act(tab, QAccessibleActionInterface::pressAction());
        settle();
        EXPECT_EQ(model->panel(), c.panel) << c.name.toStdString();
        EXPECT_TRUE(tab->isChecked());
        EXPECT_TRUE(face->state().selected) << c.name.toStdString();
    }
    // Qt's own toggle of a tab (a plain checkable button) picks it too.
    QToolButton* notes = tabs.tab(PlayerPanel::notes);
    notes->toggle();
    settle();
    EXPECT_EQ(model->panel(), PlayerPanel::notes);
}

TEST_F(ScreenAccessibility, TheTimelineIsASliderOfThePositionThatSeeks) {
    open(video(QStringLiteral("aaaaaaaaaaa"), 600));
    makeScreen();
    auto* timeline = find<QWidget>(*screen, QStringLiteral("timeline"));
    ASSERT_TRUE(timeline);
    QAccessibleInterface* face = accessible(timeline);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Slider);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Timeline"));
    EXPECT_EQ(timeline->focusPolicy(), Qt::TabFocus);
    QAccessibleValueInterface* value = face->valueInterface();
    ASSERT_TRUE(value);
    model->seek(65);
    settle();
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 65);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 600);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("1:05 of 10:00"));
    value->setCurrentValue(120.0);
    settle();
    EXPECT_DOUBLE_EQ(model->currentTime(), 120);

    // Keys the slider takes itself.
    const struct {
        Qt::Key key;
        double expected;
    } keys[] = {
        {Qt::Key_PageDown, 180}, {Qt::Key_PageUp, 120}, {Qt::Key_Home, 0}, {Qt::Key_End, 599.5},
    };
    for (const auto& k : keys) {
        QTest::keyClick(timeline, k.key);
        settle();
        EXPECT_DOUBLE_EQ(model->currentTime(), k.expected) << QKeySequence(k.key).toString().toStdString();
    }
}

TEST_F(ScreenAccessibility, TheTimelineOfNothingLoadedSeeksNowhere) {
    makeScreen();
    auto* timeline = find<QWidget>(*screen, QStringLiteral("timeline"));
    ASSERT_TRUE(timeline);
    QAccessibleValueInterface* value = accessible(timeline)->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 0);
    value->setCurrentValue(30.0);
    settle();
    EXPECT_DOUBLE_EQ(model->currentTime(), 0);
    EXPECT_TRUE(fake->seeks.empty());
}

// What the overlay told assistive technology, as the bridge would get it.
struct Announced {
    static inline std::vector<QString>* shown = nullptr;
    static void record(QAccessibleEvent* event) {
        if (shown && event->type() == QAccessible::ObjectShow &&
            event->object()->objectName() == QStringLiteral("captionOverlay"))
            shown->push_back(static_cast<QWidget*>(event->object())->accessibleName());
    }
};

// Events reach assistive technology only where the platform bridges to an
// accessibility bus: on a display server with a session bus, not under the
// offscreen platform.
class ScreenAccessibilityOnDisplay : public ScreenAccessibility {};

// A screen reader reads each cue as it comes, once: a cue that goes on with
// the same words, or a stretch without one, says nothing new.
TEST_F(ScreenAccessibilityOnDisplay, EachNewCaptionIsAnnouncedOnce) {
    const VideoMeta meta = video(QStringLiteral("ccccccccccc"), 600);
    library->storeCues(meta.id, english.id(),
                       {{0, 2, QStringLiteral("First line")},
                        {2, 4, QStringLiteral("Second line")},
                        {4, 6, QStringLiteral("Second line")},
                        {8, 10, QStringLiteral("Third")}});
    open(meta, {english});
    makeScreen();
    // Qt's bridge joins an accessibility bus that is running, as it is in
    // a desktop session; here the session bus starts it on request.
    if (QDBusConnection::sessionBus().isConnected())
        QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus"));
    // The bridge turns active once it has reached the accessibility bus.
    for (int i = 0; i < 200 && !QAccessible::isActive(); ++i)
        settle(50);
    if (!QAccessible::isActive())
        GTEST_SKIP() << "no accessibility bus here";
    std::vector<QString> shown;
    Announced::shown = &shown;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Announced::record);
    model->selectCaptionTrack(english);
    model->setShowCaptions(true);
    settle();
    for (const double at : {1.0, 1.5, 3.0, 5.0, 7.0, 9.0, 9.5}) {
        fake->tick(at);
        settle();
    }
    EXPECT_EQ(model->captionText(), QStringLiteral("Third")) << "the cues never showed";
    QAccessible::installUpdateHandler(previous);
    Announced::shown = nullptr;
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Caption: First line"),
                                           QStringLiteral("Caption: Second line"),
                                           QStringLiteral("Caption: Third")}));
}

TEST_F(ScreenAccessibility, TheCaptionIsANotificationNamedAfterItsCue) {
    makeScreen();
    auto* overlay = find<QWidget>(*screen, QStringLiteral("captionOverlay"));
    ASSERT_TRUE(overlay);
    EXPECT_EQ(accessible(overlay)->role(), QAccessible::Notification);
    EXPECT_TRUE(accessibleName(overlay).isEmpty()) << "no cue, no name";
}

// Pictures of the focus ring on a control-bar button and on a panel tab in
// the light and the dark scheme, for looking at, not a test: run under a
// display server with --gtest_also_run_disabled_tests; they land in
// $ORVANE_SHOTS (or /tmp).
TEST_F(ScreenAccessibility, DISABLED_FocusRingShots) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    open(video(QStringLiteral("shot0000010"), 600), {english, french});
    makeScreen();
    window->resize(1200, 700);
    const QString folder = qEnvironmentVariable("ORVANE_SHOTS", QStringLiteral("/tmp"));
    const QPalette original = QApplication::palette();
    const struct {
        const char* scheme;
        QPalette palette;
    } schemes[] = {{"light", Appearance::lightPalette()}, {"dark", Appearance::darkPalette()}};
    for (const auto& scheme : schemes) {
        QApplication::setPalette(scheme.palette);
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        settle(300);
        for (const char* name : {"mute", "tab-notes"}) {
            QWidget* focused = find<QWidget>(*screen, QString::fromLatin1(name));
            ASSERT_TRUE(focused);
            focused->setFocus(Qt::TabFocusReason);
            settle(300);
            // The control and its neighbours, three times larger.
            QWidget* around = focused->parentWidget();
            const QRect area = focused->geometry().adjusted(-90, -8, 90, 8) & around->rect();
            const QPixmap shot = around->grab(area);
            shot.scaled(shot.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .save(folder + QStringLiteral("/focus-ring-%1-%2.png")
                                   .arg(QLatin1String(name), QLatin1String(scheme.scheme)));
        }
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace orvane::testing
