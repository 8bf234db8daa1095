// The control bar: its controls by state, their tips and menus, the time
// readout, and what each control asks of the model; the bookmark button and
// the captions control in it.
#include "Models/Bookmark.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/BookmarkButton.h"
#include "PlayerScreen/CaptionsControl.h"
#include "PlayerScreen/ControlBar.h"
#include "PlayerScreen/TimeReadout.h"
#include "PlayerScreen/TintedSymbol.h"
#include "ScreenFixture.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "TaskOutcome.h"

#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QTest>
#include <clocale>

namespace orvane::testing {
namespace {

// The tests look controls up by object name and compare the text and properties they carry, not
// pixels. The helpers dereference bar, so makeBar comes first; a video may be opened before or
// after it.
class ControlBarTest : public ScreenFixture {
protected:
    // The default width is well above the 700 pixels at which the spacing changes, so tests that
    // don't care about width get the normal layout.
    ControlBar& makeBar(int width = 1100) {
        bar = new ControlBar(*env);
        host(*bar, {width, 60});
        return *bar;
    }
    QToolButton* button(const QString& name) const { return find<QToolButton>(*bar, name); }
    QString symbol(const QString& name) const {
        // The button keeps its symbol's name in a property, which can be compared where a drawn
        // icon could not.
        return button(name)->property(symbolProperty).toString();
    }
    QString readout() const {
        auto* time = find<TimeReadout>(*bar, QStringLiteral("timeReadout"));
        return time->positionText() + QStringLiteral(" | ") + time->remainingText();
    }
    // Settling after the click lets the model's change come back to the bar, so symbol, tip and
    // checked state can be read right away.
    void click(const QString& name) {
        QTest::mouseClick(button(name), Qt::LeftButton);
        settle();
    }
    // Triggers the item of a menu button whose title is title.
    void choose(const QString& name, const QString& title) {
        // A real popup emits aboutToShow before it appears. Emitting it by hand lets the menu
        // bring its items up to date without opening it, which would block the test or grab the
        // input.
        emit button(name)->menu()->aboutToShow();
        for (QAction* action : button(name)->menu()->actions())
            if (action->text() == title) {
                action->trigger();
                settle();
                // Returns at once, because the chosen action can change the menu and the remaining
                // items may be gone after settling.
                return;
            }
        // A missing title fails the test but doesn't stop it, so later checks still run.
        ADD_FAILURE() << "no item " << title.toStdString();
    }

    ControlBar* bar = nullptr;
};

TEST_F(ControlBarTest, NothingLoadedShowsEveryControlEnabledAndAnEmptyReadout) {
    makeBar();
    // The audio track button is left out because it stays hidden until there is a choice to make;
    // it is checked after the loop.
    const QStringList always{"previousChapter", "back10",     "playPause", "forward10",
                             "nextChapter",     "speed",      "mute",      "sponsorSkip",
                             "chapterStop",     "listenMode", "captions",  "bookmark",
                             "fullScreen"};
    for (const QString& name : always) {
        QToolButton* control = button(name);
        // This has to be an ASSERT, since the next lines dereference the button.
        ASSERT_TRUE(control) << name.toStdString();
        EXPECT_TRUE(control->isVisible()) << name.toStdString();
        EXPECT_TRUE(control->isEnabled()) << name.toStdString();
    }
    EXPECT_FALSE(button(QStringLiteral("audioTrack"))->isVisible());
    // With no duration both times are 0:00 and the rest is 0m, not blank.
    EXPECT_EQ(readout(), QStringLiteral("0:00 / 0:00 | 0m left"));
    EXPECT_EQ(symbol(QStringLiteral("playPause")), QStringLiteral("play.fill"));
    EXPECT_EQ(tip(*button(QStringLiteral("playPause"))), QStringLiteral("Play (Space)"));
    EXPECT_EQ(tip(*button(QStringLiteral("previousChapter"))),
              QStringLiteral("Previous chapter (P)"));
    EXPECT_EQ(tip(*button(QStringLiteral("back10"))), QStringLiteral("Back 10 seconds (←)"));
    EXPECT_EQ(button(QStringLiteral("speed"))->toolTip(),
              plainToolTip(QStringLiteral("Speed ([ / ])")));
    EXPECT_EQ(button(QStringLiteral("fullScreen"))->accessibleName(),
              QStringLiteral("Full Screen"));
    // The chapter buttons have nothing to act on and change nothing.
    click(QStringLiteral("nextChapter"));
    // Both buttons are enabled, so the clicks do reach the model. With no chapters the time has to
    // stay at 0.
    click(QStringLiteral("previousChapter"));
    EXPECT_EQ(model->currentTime(), 0);
}

TEST_F(ControlBarTest, SpacingTightensBelow700Pixels) {
    // 700 itself still counts as wide and 699 is the first compact width. Going back to 700 shows
    // that the change works in both directions.
    makeBar(700);
    EXPECT_FALSE(bar->isCompact());
    EXPECT_EQ(bar->itemSpacing(), ControlBar::spacing);
    // The window is resized, not the bar, so the width reaches the bar through the layout as it
    // would in use.
    window->resize(699, 60);
    settle();
    EXPECT_TRUE(bar->isCompact());
    EXPECT_EQ(bar->itemSpacing(), ControlBar::compactSpacing);
    window->resize(700, 60);
    settle();
    EXPECT_FALSE(bar->isCompact());
}

TEST_F(ControlBarTest, ReadoutShowsTheTimeLeftAtTheRate) {
    open(video(QStringLiteral("aaaaaaaaaaa"), 600));
    makeBar();
    model->seek(200);
    settle();
    // The time left is 600 - 200 = 400 s, or 6.67 minutes, shown as 6m: part minutes are dropped,
    // not rounded. At the normal rate no rate is named.
    EXPECT_EQ(readout(), QStringLiteral("3:20 / 10:00 | 6m left"));
    model->setRate(1.5);
    settle();
    // The time left is divided by the rate: 400 / 1.5 = 267 s gives 4m, 400 / 2 = 200 s gives 3m
    // and 400 / 1.25 = 320 s gives 5m.
    EXPECT_EQ(readout(), QStringLiteral("3:20 / 10:00 | 4m left at 1.5×"));
    model->setRate(2);
    settle();
    EXPECT_EQ(readout(), QStringLiteral("3:20 / 10:00 | 3m left at 2×"));
    model->setRate(1.25);
    settle();
    EXPECT_EQ(readout(), QStringLiteral("3:20 / 10:00 | 5m left at 1.25×"));

    // The same texts in a German locale: no decimal commas.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The C library and Qt keep separate locales, so both are set to German. The old C locale was
    // copied into a string first, because the pointer setlocale returns may not survive the next
    // call.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Moving on by one second makes the readout build its text anew under the German locale: 399 /
    // 1.25 = 319 s, still 5m.
    model->seek(201);
    settle();
    EXPECT_EQ(readout(), QStringLiteral("3:21 / 10:00 | 5m left at 1.25×"));
    EXPECT_EQ(button(QStringLiteral("speed"))->text(), QStringLiteral("1.25×"));
    EXPECT_TRUE(menuTitles(*button(QStringLiteral("speed"))).contains(QStringLiteral("0.75×")));
    // Both locales hold for the whole process, so they are put back for the tests that follow.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(ControlBarTest, SpeedMenuMarksOnlyTheExactRate) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeBar();
    QToolButton* speed = button(QStringLiteral("speed"));
    EXPECT_EQ(speed->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(speed->text(), QStringLiteral("1×"));
    // menuTitles puts ✓ before the checked item. The steps are not even: nothing lies between 2.5×
    // and 3×.
    EXPECT_EQ(menuTitles(*speed), QStringList({"0.75×", "✓ 1×", "1.25×", "1.5×", "1.75×", "2×",
                                               "2.25×", "2.5×", "3×"}));
    // 0.5 can be set but isn't in the menu. The button still shows it, and no neighbour such as
    // 0.75× may be marked in its place.
    model->setRate(0.5);
    settle();
    EXPECT_EQ(speed->text(), QStringLiteral("0.5×"));
    // Joining the titles makes this a search within the text; contains on the list itself would
    // compare whole entries and miss "✓ 0.75×".
    EXPECT_FALSE(menuTitles(*speed).join(QString()).contains(QStringLiteral("✓")));
    choose(QStringLiteral("speed"), QStringLiteral("1.5×"));
    EXPECT_EQ(model->rate(), 1.5);
    EXPECT_TRUE(menuTitles(*speed).contains(QStringLiteral("✓ 1.5×")));
    // The choice is also stored. The fallback 0 makes a missing entry fail instead of passing for
    // a rate.
    EXPECT_EQ(defaults->get<double>(QStringLiteral("rate"), 0), 1.5);
}

TEST_F(ControlBarTest, ButtonsActOnTheModel) {
    open(video(QStringLiteral("aaaaaaaaaaa"), 600));
    makeBar();
    model->seek(4);
    click(QStringLiteral("back10"));
    // 4 - 10 would be before the start, so the seek stops at 0.
    EXPECT_EQ(model->currentTime(), 0);
    model->seek(597);
    click(QStringLiteral("forward10"));
    // 597 + 10 = 607 is past the end of 600. The seek stops half a second short of it, at 599.5,
    // and not on the end itself.
    EXPECT_EQ(model->currentTime(), 599.5);

    click(QStringLiteral("playPause"));
    // Playing starts when the player reports it, not with the click, so the test waits for the
    // state before it reads the symbol and the tip.
    ASSERT_TRUE(waitUntil([&] { return model->isPlaying(); }));
    settle();
    EXPECT_EQ(symbol(QStringLiteral("playPause")), QStringLiteral("pause.fill"));
    EXPECT_EQ(tip(*button(QStringLiteral("playPause"))), QStringLiteral("Pause (Space)"));
    click(QStringLiteral("playPause"));
    EXPECT_TRUE(waitUntil([&] { return !model->isPlaying(); }));

    click(QStringLiteral("mute"));
    EXPECT_TRUE(model->isMuted());
    EXPECT_EQ(symbol(QStringLiteral("mute")), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(tip(*button(QStringLiteral("mute"))), QStringLiteral("Unmute (M)"));

    // Full screen acts on the window the model was given, so it has to be set before the click.
    model->setWindow(window.get());
    click(QStringLiteral("fullScreen"));
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
}

TEST_F(ControlBarTest, TogglesSetTheirPropertyWithoutAToast) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeBar();
    // Clears whatever opening the video may have left, so that a toast found at the end can only
    // come from the toggles.
    model->clearToast();
    struct Toggle {
        const char* name;
        std::function<bool()> value;
        const char* offTip;
        const char* onTip;
    };
    // Each value is a function that asks the model again, since it is read both before and after
    // the click.
    const std::vector<Toggle> toggles{
        {"sponsorSkip", [&] { return model->sponsorSkip(); },
         "Skip sponsor segments automatically, using SponsorBlock (S)",
         "Skipping sponsor segments automatically. Click to stop (S)"},
        {"chapterStop", [&] { return model->pauseAtChapterEnd(); },
         "Pause when this chapter ends (E)",
         "Will pause when this chapter ends. Click to cancel (E)"},
        {"listenMode", [&] { return model->listenMode(); },
         "Listen mode: drop the video to the lowest quality to save bandwidth",
         "Listen mode is on: video at the lowest quality to save bandwidth. Click to turn off"},
    };
    for (const Toggle& toggle : toggles) {
        const QString name = QString::fromLatin1(toggle.name);
        // The starting value is read, not assumed, so the loop holds for a toggle that starts on
        // as well as one that starts off. Tip and checked state must match it before the click and
        // be the opposite after.
        const bool before = toggle.value();
        EXPECT_EQ(button(name)->isChecked(), before) << toggle.name;
        EXPECT_EQ(tip(*button(name)), QString::fromUtf8(before ? toggle.onTip : toggle.offTip));
        click(name);
        EXPECT_EQ(toggle.value(), !before) << toggle.name;
        EXPECT_EQ(button(name)->isChecked(), !before) << toggle.name;
        EXPECT_EQ(tip(*button(name)), QString::fromUtf8(before ? toggle.offTip : toggle.onTip));
        EXPECT_GE(button(name)->property("bounces").toInt(), 1) << toggle.name;
    }
    EXPECT_FALSE(model->toast()) << "a toggle shows no toast";
}

TEST_F(ControlBarTest, AnotherSitesVideoHasNoSponsorToggleAndOneAudioOptionNoMenu) {
    // The fake player's tracks are set before the video is opened and the player becomes ready. A
    // single track leaves nothing to choose, so its button stays hidden.
    fake->audio = std::vector<PlayerAudioOption>{{1, QStringLiteral("en"), {}, true}};
    open(video(QStringLiteral("vimeo.777")));
    fake->becomeReady();
    makeBar();
    EXPECT_FALSE(button(QStringLiteral("sponsorSkip"))->isVisible());
    EXPECT_FALSE(button(QStringLiteral("audioTrack"))->isVisible());
}

TEST_F(ControlBarTest, AudioMenuListsTheOptionsAndSelects) {
    fake->audio =
        std::vector<PlayerAudioOption>{{1, QStringLiteral("en"), QStringLiteral("English"), true},
                                       {2, QStringLiteral("de"), QStringLiteral("Deutsch"), false}};
    open(video(QStringLiteral("aaaaaaaaaaa")));
    fake->becomeReady();
    makeBar();
    // The options reach the model some time after the player is ready, so they are waited for
    // before the button is checked.
    ASSERT_TRUE(waitUntil([&] { return model->audioOptions().size() == 2; }));
    settle();
    QToolButton* audio = button(QStringLiteral("audioTrack"));
    EXPECT_TRUE(audio->isVisible());
    EXPECT_EQ(audio->toolTip(), plainToolTip(QStringLiteral("Audio track")));
    EXPECT_EQ(menuTitles(*audio), QStringList({"✓ English", "Deutsch"}));
    choose(QStringLiteral("audioTrack"), QStringLiteral("Deutsch"));
    // The selection is optional, so it is tested before its id is read. The ✓ may move only once
    // the model has the new track.
    ASSERT_TRUE(
        waitUntil([&] { return model->selectedAudio() && model->selectedAudio()->id == 2; }));
    settle();
    EXPECT_EQ(menuTitles(*audio), QStringList({"English", "✓ Deutsch"}));
}

TEST_F(ControlBarTest, BookmarkButtonShowsAndTogglesTheBookmarkHere) {
    makeBar();
    QToolButton* bookmark = button(QStringLiteral("bookmark"));
    EXPECT_EQ(symbol(QStringLiteral("bookmark")), QStringLiteral("bookmark"));
    EXPECT_EQ(tip(*bookmark), QStringLiteral("Bookmark this moment (B)"));
    EXPECT_EQ(bookmark->accessibleName(), QStringLiteral("Add Bookmark"));
    click(QStringLiteral("bookmark"));
    EXPECT_TRUE(model->bookmarks().empty()) << "nothing loaded, nothing bookmarked";

    open(video(QStringLiteral("aaaaaaaaaaa")));
    model->seek(10.5);
    // The bookmark is set at 10.5. The position 10.3 lies 0.2 s before it and still counts as
    // being there, so the range reaches to both sides. The tip drops the fraction and says 0:10.
    click(QStringLiteral("bookmark"));
    ASSERT_EQ(model->bookmarks().size(), 1u);
    model->seek(10.3);
    settle();
    EXPECT_EQ(symbol(QStringLiteral("bookmark")), QStringLiteral("bookmark.fill"));
    // The colour is compared as text with its alpha part, in the form the button stores it.
    EXPECT_EQ(bookmark->property(tintProperty).toString(),
              BookmarkButton::setColor().name(QColor::HexArgb));
    EXPECT_EQ(tip(*bookmark), QStringLiteral("Remove the bookmark at 0:10 (B)"));
    EXPECT_EQ(bookmark->accessibleName(), QStringLiteral("Remove Bookmark"));
    const int bounces = bookmark->property("bounces").toInt();
    EXPECT_GE(bounces, 1);

    model->seek(15.4); // 4.9 s after it: still here
    settle();
    EXPECT_EQ(symbol(QStringLiteral("bookmark")), QStringLiteral("bookmark.fill"));
    // Exactly 5 s after the bookmark is already outside: 15.5 - 10.5 = 5.0 no longer counts, while
    // 4.9 did.
    model->seek(15.5);
    settle();
    EXPECT_EQ(symbol(QStringLiteral("bookmark")), QStringLiteral("bookmark"));

    // 12 is 1.5 s after the bookmark, so the click removes that one and doesn't add a second
    // beside it.
    model->seek(12);
    click(QStringLiteral("bookmark"));
    EXPECT_TRUE(model->bookmarks().empty());
    EXPECT_EQ(symbol(QStringLiteral("bookmark")), QStringLiteral("bookmark"));
    EXPECT_GT(bookmark->property("bounces").toInt(), bounces) << "removing bounces too";
}

TEST_F(ControlBarTest, CaptionsToggleFollowsTheTrackState) {
    open(video(QStringLiteral("aaaaaaaaaaa")));
    makeBar();
    QToolButton* captions = button(QStringLiteral("captions"));
    // The cast is unchecked: it relies on the button having a QGraphicsOpacityEffect, and another
    // effect or none would break it.
    const auto opacity = [&] {
        return static_cast<QGraphicsOpacityEffect*>(captions->graphicsEffect())->opacity();
    };
    // The stored video is known to have no captions.
    EXPECT_EQ(tip(*captions), QStringLiteral("This video has no captions"));
    // The button is dimmed but not disabled, because it still has to take the click that explains
    // why there are no captions.
    EXPECT_DOUBLE_EQ(opacity(), 0.4);
    EXPECT_FALSE(button(QStringLiteral("captionLanguage"))->isVisible());
    // This setting is only the user's wish. The button is checked when the wish and a track come
    // together, so here it stays off.
    model->setShowCaptions(true);
    settle();
    EXPECT_FALSE(captions->isChecked()) << "wanted but without a track: off";
    EXPECT_EQ(captions->accessibleName(), QStringLiteral("Show Captions"));
    click(QStringLiteral("captions"));
    EXPECT_FALSE(captions->isChecked());
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("This video has no captions"));
}

TEST_F(ControlBarTest, CaptionMenuListsTracksAndTranslations) {
    // Language names follow Qt's default locale, so it is fixed to English before the menu text is
    // compared.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // Both tracks have the language code en and differ in the automatic flag, so the language
    // alone can't tell them apart. Names under .invalid never resolve, which keeps a caption load
    // off the network.
    const CaptionTrack written{QStringLiteral("en"), QStringLiteral("English"), false,
                               QStringLiteral("https://captions.invalid/en"), std::nullopt};
    const CaptionTrack automatic{QStringLiteral("en"), QStringLiteral("English (auto)"), true,
                                 QStringLiteral("https://captions.invalid/a-en"), std::nullopt};
    // EN is in capitals on purpose of the comparison: it must match the existing en tracks
    // whatever the case and so be missing from the translations.
    open(video(QStringLiteral("aaaaaaaaaaa")), {written, automatic},
         {QStringLiteral("fr"), QStringLiteral("EN"), QStringLiteral("de")});
    makeBar();
    model->selectCaptionTrack(automatic);
    settle();
    QToolButton* menu = button(QStringLiteral("captionLanguage"));
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->toolTip(), plainToolTip(QStringLiteral("Caption language")));
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Caption Language"));
    EXPECT_EQ(menuTitles(*menu), QStringList({"English", "✓ English (auto)", "Translate To"}));
    QMenu* translate = menu->menu()->findChild<QMenu*>(QStringLiteral("translateTo"));
    ASSERT_TRUE(translate);
    QStringList languages;
    // A separator is written as a dash so that its place can be compared too. Three results pass:
    // no separator, or either language set apart above one. None of them has English.
    for (QAction* action : translate->actions())
        languages << (action->isSeparator() ? QStringLiteral("—") : action->text());
    // English exists as a track; the others by name (no preferred languages here).
    EXPECT_TRUE(languages == QStringList({"French", "German"}) ||
                languages == QStringList({"German", "—", "French"}) ||
                languages == QStringList({"French", "—", "German"}))
        << languages.join(u',').toStdString();

    QToolButton* captions = button(QStringLiteral("captions"));
    EXPECT_TRUE(captions->isChecked());
    EXPECT_EQ(tip(*captions),
              QStringLiteral("Hide captions (C). Showing English (auto), auto-generated"));
    EXPECT_EQ(captions->accessibleName(), QStringLiteral("Hide Captions"));
    // Hiding captions keeps the selected track: the tip still names it, so the next click would
    // bring back the same one.
    click(QStringLiteral("captions"));
    EXPECT_FALSE(model->showCaptions());
    EXPECT_EQ(tip(*captions), QStringLiteral("Show captions (C): English (auto), auto-generated"));

    choose(QStringLiteral("captionLanguage"), QStringLiteral("English"));
    ASSERT_TRUE(model->captionTrack());
    // The id en is that of the written track, so the choice moved away from the automatic one
    // although both are English.
    EXPECT_EQ(model->captionTrack()->id(), QStringLiteral("en"));
    EXPECT_EQ(menuTitles(*menu), QStringList({"✓ English", "English (auto)", "Translate To"}));
    // The default locale holds for the whole process, so it is set back to C for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace orvane::testing
