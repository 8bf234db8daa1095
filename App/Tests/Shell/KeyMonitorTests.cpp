/*
 * Checks which key presses drive the player and which are left to the window, a focused control, a
 * text field or a sheet. The first tests feed keys and hand-made situations to the static decision
 * and compare the outcome, without any window. The later ones open the main window over a fake
 * player, send key clicks through Qt and read the effect from the fake's recorded pauses and
 * seeks, the model, the window and the focus. What is loaded and which mode is on change a key's
 * meaning, so tests that play a video load it and pick the mode before sending keys.
 */
#include "Player/KeyMonitor.h"
#include "Shell/MainWindow.h"
#include "ShellFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace orvane;
using Decision = KeyMonitor::Decision;
using Outcome = KeyMonitor::Outcome;
using P = KeyMonitor::PlayerKey;

namespace {

// The base situation of the table: a video is loaded and the other fields keep their defaults.
// Those defaults must describe the main window with no field, sheet or control in the way, because
// the cases below change just the fields they are about.
KeyMonitor::Situation playing() {
    KeyMonitor::Situation s;
    s.loaded = true;
    return s;
}

} // namespace

TEST(KeyMonitorDecision, Table) {
    // Neither outcome names a player key. In the table, deliverToWindow goes to keys the player
    // would otherwise take, such as k while a field is edited, while x in the same field is merely
    // passed on.
    const Decision deliver{Outcome::deliverToWindow, std::nullopt};
    const Decision passOn{Outcome::passOn, std::nullopt};
    auto act = [](P key) {
        return Decision{Outcome::act, key};
    };
    // Starts from a fresh playing() on each call, so a change made for one situation cannot leak
    // into another.
    auto with = [](std::function<void(KeyMonitor::Situation&)> change) {
        KeyMonitor::Situation s = playing();
        change(s);
        return s;
    };
    const auto field = with([](auto& s) { s.textEditing = true; });
    const auto sheet = with([](auto& s) { s.sheetOpen = true; });
    const auto otherWindow = with([](auto& s) { s.mainWindow = false; });
    const auto library = with([](auto& s) { s.libraryMode = true; });
    const auto nothing = with([](auto& s) { s.loaded = false; });
    const auto nothingFull = with([](auto& s) {
        s.loaded = false;
        s.fullScreen = true;
    });
    const auto noWindow = with([](auto& s) { s.hasWindow = false; });
    const auto control = with([](auto& s) { s.pressableFocused = true; });
    const Decision press{Outcome::pressFocused, std::nullopt};
    // A choice counts as pressable too, and the extra flag is what gives it the arrows: Left seeks
    // with a plain control focused but is passed on with a choice focused.
    const auto choice = with([](auto& s) {
        s.pressableFocused = true;
        s.choiceFocused = true;
    });
    // An item is not marked pressable, so Return on it is passed on to the list instead of
    // becoming pressFocused as it does for a control.
    const auto item = with([](auto& s) { s.itemFocused = true; });
    const auto itemInLibrary = with([](auto& s) {
        s.itemFocused = true;
        s.libraryMode = true;
    });
    const Qt::KeyboardModifiers none;
    // One row per rule. Shift and the keypad flag leave a plain key what it is, while Ctrl and Alt
    // take it away from the player; Ctrl+V is a case of its own and works with nothing loaded,
    // though not in a field. Where several flags are set, as for a focused card in library mode,
    // the row also fixes which one wins: Space would play in the library, but the focused card
    // keeps it.
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        KeyMonitor::Situation situation;
        Decision expected;
    } cases[] = {
        {"space plays", Qt::Key_Space, none, playing(), act(P::space)},
        {"k plays", Qt::Key_K, none, playing(), act(P::k)},
        {"shift+k acts like k", Qt::Key_K, Qt::ShiftModifier, playing(), act(P::k)},
        {"right", Qt::Key_Right, none, playing(), act(P::right)},
        {"shift+right", Qt::Key_Right, Qt::ShiftModifier, playing(), act(P::right)},
        {"keypad right", Qt::Key_Right, Qt::KeypadModifier, playing(), act(P::right)},
        {"alt+right is passed on", Qt::Key_Right, Qt::AltModifier, playing(), passOn},
        {"backslash", Qt::Key_Backslash, none, playing(), act(P::normalSpeed)},
        {"f", Qt::Key_F, none, playing(), act(P::fullScreen)},
        {"x is no key of the player", Qt::Key_X, none, playing(), passOn},
        {"esc outside full screen", Qt::Key_Escape, none, playing(), passOn},
        {"typing k into a field", Qt::Key_K, none, field, deliver},
        {"a space into a field", Qt::Key_Space, none, field, deliver},
        {"x into a field is passed on", Qt::Key_X, none, field, passOn},
        {"k with a sheet open", Qt::Key_K, none, sheet, deliver},
        {"k in another window", Qt::Key_K, none, otherWindow, deliver},
        {"library: k goes to the window", Qt::Key_K, none, library, deliver},
        {"library: space plays", Qt::Key_Space, none, library, act(P::space)},
        {"library: f goes full screen", Qt::Key_F, none, library, act(P::fullScreen)},
        {"nothing loaded: k to the window", Qt::Key_K, none, nothing, deliver},
        {"nothing loaded, full screen: esc leaves", Qt::Key_Escape, none, nothingFull,
         act(P::escape)},
        {"nothing loaded, full screen: space to the window", Qt::Key_Space, none, nothingFull,
         deliver},
        {"ctrl+v opens the clipboard", Qt::Key_V, Qt::ControlModifier, nothing,
         Decision{Outcome::openFromClipboard, std::nullopt}},
        {"shift+ctrl+v is not handled here", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier,
         playing(), passOn},
        {"ctrl+v in a field", Qt::Key_V, Qt::ControlModifier, field, passOn},
        {"ctrl+k is no plain key", Qt::Key_K, Qt::ControlModifier, playing(), passOn},
        {"no window", Qt::Key_K, none, noWindow, passOn},
        {"space presses a focused control", Qt::Key_Space, none, control, passOn},
        {"shift+space too", Qt::Key_Space, Qt::ShiftModifier, control, passOn},
        {"return presses a focused control", Qt::Key_Return, none, control, press},
        {"enter presses a focused control", Qt::Key_Enter, Qt::KeypadModifier, control, press},
        {"return with nothing focused is passed on", Qt::Key_Return, none, playing(), passOn},
        {"k still plays with a control focused", Qt::Key_K, none, control, act(P::k)},
        {"the arrows still seek with a control focused", Qt::Key_Left, none, control,
         act(P::left)},
        {"ctrl+return is not a press", Qt::Key_Return, Qt::ControlModifier, control, passOn},
        {"the arrows move a focused choice", Qt::Key_Right, none, choice, passOn},
        {"shift+left too", Qt::Key_Left, Qt::ShiftModifier, choice, passOn},
        {"j still seeks from a focused choice", Qt::Key_J, none, choice, act(P::j)},
        {"space opens a focused card, not the player", Qt::Key_Space, none, itemInLibrary,
         passOn},
        {"return opens a focused row", Qt::Key_Return, none, item, passOn},
        {"the arrows move in a focused list", Qt::Key_Left, none, item, passOn},
        {"down too", Qt::Key_Down, none, item, passOn},
        {"k still plays from a focused list", Qt::Key_K, none, item, act(P::k)},
        {"ctrl+v still opens from a focused card", Qt::Key_V, Qt::ControlModifier, itemInLibrary,
         Decision{Outcome::openFromClipboard, std::nullopt}},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the name tells
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(KeyMonitor::decide({c.key, c.modifiers}, c.situation), c.expected) << c.name;
}

// Qt's codes for printable keys equal the upper-case character, so Key_K is 'K' and has to be
// lower-cased. Escape lies outside the character range and must give an empty string, not a stray
// character.
TEST(KeyMonitorDecision, CharsComeFromTheKeyLowerCased) {
    EXPECT_EQ(KeyMonitor::chars(Qt::Key_K), QStringLiteral("k"));
    EXPECT_EQ(KeyMonitor::chars(Qt::Key_BracketLeft), QStringLiteral("["));
    EXPECT_EQ(KeyMonitor::chars(Qt::Key_Space), QStringLiteral(" "));
    EXPECT_EQ(KeyMonitor::chars(Qt::Key_Escape), QString());
}

namespace {

// Opens the main window for each test. The window pointer is borrowed from the app and is valid
// from SetUp on.
class Keys : public orvane::testing::ShellFixture {
protected:
    void SetUp() override {
        orvane::testing::ShellFixture::SetUp();
        // The base SetUp has to come first, since it prepares what makeApp() builds on. The window
        // is then exposed before it is activated: without an active window Qt reports no focus
        // widget, and the tests below depend on the focus.
        makeApp().showMainWindow();
        window = app->mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        settle();
    }
    MainWindow* window = nullptr;
};

} // namespace

TEST_F(Keys, SpaceTogglesPlayOnceAndLettersDriveThePlayer) {
    playStored(QStringLiteral("eeeeeeeeeee"), 600);
    model->setMode(AppMode::player);
    ASSERT_TRUE(model->isPlaying());
    // Compared with the count before the key, so the pauses made while loading do not matter.
    // Exactly one more is asked for: a Space handled twice would pause and play again.
    const int pausesBefore = fake->pauses;
    QTest::keyClick(window, Qt::Key_Space);
    settle(0);
    EXPECT_EQ(fake->pauses, pausesBefore + 1);
    EXPECT_FALSE(model->isPlaying());

    // With the position at 100, Shift+Right goes 60 s on to 160. J then goes 10 s back from that
    // target, not from the last tick, which gives 150 rather than 90.
    fake->tick(100);
    settle(0);
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(fake->seeks.back().seconds, 160);
    QTest::keyClick(window, Qt::Key_J);
    EXPECT_EQ(fake->seeks.back().seconds, 150);
    const bool muted = model->isMuted();
    QTest::keyClick(window, Qt::Key_M);
    EXPECT_NE(model->isMuted(), muted);
    // The number of seeks is compared rather than the last target, because a wrong seek could land
    // on the same second.
    const std::size_t seeks = fake->seeks.size();
    QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(fake->seeks.size(), seeks) << "Alt+Right is not the player's";
}

// Tab walks the player screen's controls; Space and Return press the one it
// is on instead of playing, and a click anywhere else gives plain keys back
// to the player.
TEST_F(Keys, TabReachesTheControlsWhichSpaceAndReturnPressUntilAClickGivesTheKeysBack) {
    playStored(QStringLiteral("ttttttttttt"), 600);
    model->setMode(AppMode::player);
    settle();
    auto* mute = window->findChild<QToolButton*>(QStringLiteral("mute"));
    ASSERT_TRUE(mute);
    // QTest sends the key to the widget it is given, so Tab has to go to whatever holds the focus
    // now, or to the window while nothing does.
    const auto tab = [&] {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, Qt::Key_Tab);
    };
    // The limit of 120 steps ends the walk when the focus is stuck or goes round without the
    // button; the assertion after the loop then reports it.
    for (int i = 0; i < 120 && QApplication::focusWidget() != mute; ++i)
        tab();
    ASSERT_EQ(QApplication::focusWidget(), mute) << "Tab never reached the mute button";
    // Once round, from mute back to it.
    QStringList round;
    // The focus is on the button already, so the first Tab must come before the condition is
    // looked at. The names collected on the way serve the check below and the failure messages.
    do {
        tab();
        round << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                              : QStringLiteral("(nothing)"));
    } while (QApplication::focusWidget() != mute && round.size() < 120);
    // Tells a closed round from one that gave up after 120 steps, and prints the way it took.
    ASSERT_EQ(QApplication::focusWidget(), mute) << round.join(u' ').toStdString();
    // Of a row of exclusive choices Tab stops at the chosen one; the arrows
    // move between them.
    for (const char* name :
         {"modeNowPlaying", "add", "primaryMenu", "timeline", "previousChapter", "back10",
          "playPause", "forward10", "captions", "bookmark", "fullScreen"})
        EXPECT_TRUE(round.contains(QLatin1String(name)))
            << name << " not in the round: " << round.join(u' ').toStdString();

    // Space flips the mute state and Return flips it back, so the second check expects the
    // starting value again. The pause count must stay the same through both.
    const int pauses = fake->pauses;
    const bool muted = model->isMuted();
    QTest::keyClick(mute, Qt::Key_Space);
    settle();
    EXPECT_NE(model->isMuted(), muted) << "Space did not press the focused button";
    QTest::keyClick(mute, Qt::Key_Return);
    settle(400); // the press shows before it clicks
    EXPECT_EQ(model->isMuted(), muted) << "Return did not press the focused button";
    EXPECT_EQ(fake->pauses, pauses) << "the player took Space from the focused button";
    EXPECT_TRUE(mute->hasFocus());

    // A click on the video, which takes no focus, hands the keys back.
    QWidget* video = window->findChild<QWidget*>(QStringLiteral("videoArea"));
    ASSERT_TRUE(video);
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_FALSE(mute->hasFocus());
    QTest::keyClick(window, Qt::Key_Space);
    settle(0);
    EXPECT_EQ(fake->pauses, pauses + 1) << "Space no longer plays after the click";

    // On the screen switch the arrows move the choice instead of seeking.
    auto* nowPlaying = window->findChild<QToolButton*>(QStringLiteral("modeNowPlaying"));
    ASSERT_TRUE(nowPlaying);
    // Puts the focus on the switch directly, with the reason a Tab would give, instead of walking
    // there.
    nowPlaying->setFocus(Qt::TabFocusReason);
    const std::size_t seeks = fake->seeks.size();
    QTest::keyClick(nowPlaying, Qt::Key_Right);
    settle();
    EXPECT_EQ(model->mode(), AppMode::library);
    EXPECT_EQ(fake->seeks.size(), seeks) << "the arrow seeked";
}

TEST_F(Keys, TypingIntoAFieldNeverTouchesPlayback) {
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    // A layout built with a widget installs itself on that widget, which is why the next line can
    // reach it through layout().
    new QVBoxLayout(content);
    content->layout()->addWidget(field);
    window->setContent(content);
    playStored(QStringLiteral("fffffffffff"), 600);
    model->setMode(AppMode::player);
    field->setFocus();
    settle();
    const int pauses = fake->pauses;
    // Without the field, k and the space would toggle playback and j would seek. All three
    // characters must arrive as text, and neither the pause count nor the seek list may change.
    QTest::keyClicks(field, QStringLiteral("k j"));
    EXPECT_EQ(field->text(), QStringLiteral("k j"));
    EXPECT_EQ(fake->pauses, pauses);
    EXPECT_TRUE(fake->seeks.empty());
}

TEST_F(Keys, ASheetTakesEveryKey) {
    playStored(QStringLiteral("ggggggggggg"), 600);
    model->setMode(AppMode::player);
    QDialog sheet(window);
    // Modality has to be set before the dialog is shown; a change while it is visible takes no
    // effect until it is hidden and shown again.
    sheet.setWindowModality(Qt::WindowModal);
    auto* field = new QLineEdit(&sheet);
    sheet.show();
    field->setFocus();
    settle();
    const int pauses = fake->pauses;
    QTest::keyClicks(field, QStringLiteral("kl "));
    EXPECT_EQ(field->text(), QStringLiteral("kl "));
    EXPECT_EQ(fake->pauses, pauses);
    // A plain key sent to the main window while the sheet is up is not
    // the player's either.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(fake->pauses, pauses);
}

TEST_F(Keys, LibraryModeOnlyPlaysAndGoesFullScreen) {
    playStored(QStringLiteral("hhhhhhhhhhh"), 600);
    model->setMode(AppMode::library);
    // M is a player key in player mode, as the first test of this fixture shows, so an unchanged
    // mute state here comes from the library mode alone.
    const bool muted = model->isMuted();
    QTest::keyClick(window, Qt::Key_M);
    EXPECT_EQ(model->isMuted(), muted);
    const int pauses = fake->pauses;
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(fake->pauses, pauses + 1);
    QTest::keyClick(window, Qt::Key_F);
    settle();
    EXPECT_EQ(model->mode(), AppMode::player) << "full screen shows the player";
    EXPECT_TRUE(window->isFullScreen());
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(Keys, EscapeLeavesFullScreenWithNothingLoaded) {
    QTest::keyClick(window, Qt::Key_F);
    settle();
    EXPECT_FALSE(window->isFullScreen()) << "F needs a video";
    // F does nothing without a video, so full screen is entered through the model. Both the window
    // and the model have to agree on it before Escape is tried.
    model->toggleFullScreen();
    settle();
    ASSERT_TRUE(window->isFullScreen());
    ASSERT_TRUE(model->isFullScreen());
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(Keys, CtrlVOpensTheClipboardThroughTheRegisteredOpener) {
    // The Shift+Ctrl+V press must not count, so two presses leave the counter at 1. No video is
    // loaded here, which Ctrl+V does not need.
    int opened = 0;
    model->installKeyMonitor().setClipboardOpener([&] { ++opened; });
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(opened, 1);
}

// The title-bar row takes no keyboard focus at launch or on a click, so
// plain keys are never a click of one of its buttons or segments.
TEST_F(Keys, PlainKeysAtLaunchNeverWorkTheTitleBarsControls) {
    ASSERT_EQ(model->mode(), AppMode::library);
    ASSERT_FALSE(model->meta());
    // Reads the stored setting anew on each call and takes a missing value as shown, so the check
    // after the key sees a toggle that was written.
    const auto sidebarShown = [this] {
        return defaults->get<bool>(QStringLiteral("showSidebar"), true);
    };
    ASSERT_TRUE(sidebarShown());
    QWidget* row = window->findChild<QWidget*>(QStringLiteral("titlebarRow"));
    ASSERT_NE(row, nullptr);
    // True for a focused widget inside the row, but not for the row itself, since isAncestorOf()
    // does not count a widget as its own ancestor.
    const auto focusInRow = [row] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && row->isAncestorOf(focus);
    };
    EXPECT_FALSE(focusInRow());
    QTest::keyClick(window, Qt::Key_Space);
    settle();
    EXPECT_TRUE(sidebarShown()) << "Space toggled the sidebar";

    QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("modeNowPlaying")),
                      Qt::LeftButton);
    settle();
    ASSERT_EQ(model->mode(), AppMode::player);
    EXPECT_FALSE(focusInRow()) << "a click leaves the focus where it was";
    // With nothing loaded neither press belongs to the player, so both go on to the window's own
    // key handling. Had the click left the focus on the switch, an arrow would move the choice
    // there and change the mode.
    QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(window, Qt::Key_Right);
    settle();
    EXPECT_EQ(model->mode(), AppMode::player) << "an arrow key switched to Library";
}
