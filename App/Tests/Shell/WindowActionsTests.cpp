// The window's table of actions: the tips, menu titles and names it gives
// read as the interface's texts, a tip names the very keys its menu item
// binds, and a tip's words lose only the keys it names.
#include "Shell/WindowActions.h"

#include <gtest/gtest.h>

using namespace orvane;
using Id = WindowActionId;

// The rows mix the shapes an entry can take. The menu title may be missing, as for speed, and the
// accessible name follows the tip's words in some rows and the menu title in others: fullScreen is
// named "Full Screen", not "Full screen: just the video".
TEST(WindowActions, TipsTitlesAndNamesReadAsTheInterfacesTexts) {
    const struct {
        Id id;
        const char* tip;
        // A tab parts the title from the key shown beside it. addVideos has no tab although its
        // tip names Ctrl+N, so the two texts are checked separately.
        const char* menuText;
        const char* name;
    } cases[] = {
        {Id::back10, "Back 10 seconds (←)", "Back 10 Seconds\t←", "Back 10 seconds"},
        {Id::play, "Play (Space)", "Play\tSpace", "Play"},
        {Id::speed, "Speed ([ / ])", "", "Speed"},
        {Id::unmute, "Unmute (M)", "Unmute\tM", "Unmute"},
        {Id::skipSponsors, "Skip sponsor segments automatically, using SponsorBlock (S)",
         "Skip Sponsors\tS", "Skip sponsor segments automatically, using SponsorBlock"},
        {Id::listenModeOn,
         "Listen mode is on: video at the lowest quality to save bandwidth. Click to turn off", "",
         "Listen mode is on: video at the lowest quality to save bandwidth. Click to turn off"},
        {Id::fullScreen, "Full screen: just the video (F, or double-click it)", "Full Screen\tF",
         "Full Screen"},
        {Id::exitFullScreen, "Exit full screen (F or Esc)", "Exit Full Screen\tF",
         "Exit Full Screen"},
        {Id::addBookmark, "Bookmark this moment (B)", "Add Bookmark\tB", "Add Bookmark"},
        {Id::captionLanguage, "Caption language", "", "Caption Language"},
        {Id::addVideos, "Add videos: links, playlists or channels (Ctrl+N)", "Add Videos…",
         "Add videos: links, playlists or channels"},
        {Id::openLink, "Paste a YouTube link, or type to search (Ctrl+L)", "Open Link…",
         "Paste a YouTube link, or type to search"},
        {Id::mainMenu, "Main Menu (F10)", "Main Menu", "Main Menu"},
        {Id::nowPlaying, "Now Playing (Ctrl+1)", "Now Playing", "Now Playing"},
    };
    for (const auto& c : cases) {
        const WindowAction& action = windowAction(c.id);
        // An entry standing in another action's place fails here, before its texts are compared.
        EXPECT_EQ(action.id, c.id);
        // The arrows and the ellipsis are not ASCII, so both sides must meet as decoded UTF-8.
        EXPECT_EQ(action.tip(), QString::fromUtf8(c.tip)) << c.tip;
        EXPECT_EQ(action.menuText(), QString::fromUtf8(c.menuText)) << c.tip;
        EXPECT_EQ(action.accessibleName(), QString::fromUtf8(c.name)) << c.tip;
    }
}

// The sidebar's tip once named one key while its menu item bound two.
TEST(WindowActions, ATipNamesEveryKeyItsMenuItemBinds) {
    // Hiding and showing are separate entries, so each must carry both bindings.
    for (const Id id : {Id::hideSidebar, Id::showSidebar}) {
        const WindowAction& action = windowAction(id);
        // The join below gives "F9 or Ctrl+Alt+S" only with both keys present, in the table's
        // order.
        ASSERT_EQ(action.shortcuts.size(), 2);
        QStringList named;
        for (const QKeySequence& key : action.shortcuts)
            named << key.toString(QKeySequence::NativeText);
        EXPECT_EQ(action.tipKeys(), named.join(QStringLiteral(" or ")));
        EXPECT_TRUE(action.tip().endsWith(QStringLiteral(" (F9 or Ctrl+Alt+S)")))
            << action.tip().toStdString();
    }
}

// Keys may stand in the middle: "Show captions (C): English" loses " (C)" and keeps what follows
// the colon. Text without keys, and empty text, come back unchanged.
TEST(WindowActions, ATipsWordsLoseOnlyTheKeysItNames) {
    const struct {
        const char* tip;
        const char* words;
    } cases[] = {
        {"Back 10 seconds (←)", "Back 10 seconds"},
        {"Speed ([ / ])", "Speed"},
        {"Exit full screen (F or Esc)", "Exit full screen"},
        {"Show captions (C): English, written by the creator",
         "Show captions: English, written by the creator"},
        {"Audio track", "Audio track"},
        {"Remove the bookmark at 0:10 (B)", "Remove the bookmark at 0:10"},
        {"Hide the sidebar (F9 or Ctrl+Alt+S)", "Hide the sidebar"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tipWithoutKeys(QString::fromUtf8(c.tip)), QString::fromUtf8(c.words)) << c.tip;
}
