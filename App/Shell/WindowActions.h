// The one table of the main window's actions: for each action (and each
// state of an action whose words change, such as Play and Pause) its menu
// title, symbol, tip, keys and accessible name, written once. The menus,
// the title-bar and control-bar buttons, the Keyboard Shortcuts sheet and
// the accessible names all read it, so a tip can never name other keys than
// the menu binds, nor a button another name than its menu item.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

namespace orvane {

enum class WindowActionId {
    // Application and File
    about,
    checkForUpdates,
    settings,
    quit,
    addVideos,
    newCollection,
    openLink,
    openFromClipboard,
    save,
    saved,
    // View
    nowPlaying,
    library,
    hideSidebar,
    showSidebar,
    mainMenu,
    // Playback
    play,
    pause,
    back10,
    forward10,
    back60,
    forward60,
    previousChapter,
    nextChapter,
    slower,
    faster,
    normalSpeed,
    speed,
    audioTrack,
    mute,
    unmute,
    showCaptions,
    hideCaptions,
    captionLanguage,
    addBookmark,
    removeBookmark,
    pauseAtChapterEnd,
    dontPauseAtChapterEnd,
    skipSponsors,
    stopSkippingSponsors,
    listenModeOff,
    listenModeOn,
    fullScreen,
    exitFullScreen,
    // Help
    copyDiagnostics,
    keyboardShortcuts,
};

struct WindowAction {
    WindowActionId id;
    QString title;  // the menu item's title; empty when no menu holds it
    QString symbol; // the button's symbol; empty when it has none
    QString words;  // the tip without its keys
    // The keys as the tip and the menu name them when the action binds
    // none of its own (the player's plain keys, which the key monitor
    // handles); empty when it has no key or binds shortcuts.
    QString keys;
    QList<QKeySequence> shortcuts; // bound on the window, first one shown
    QString label; // the accessible name when it differs from words
    // What the tip says in parentheses when that is more than the keys
    // ("F, or double-click it"); empty when it names the keys alone.
    QString tipNote;

    // The menu title with its keys after a tab, as the menu shows it.
    QString menuText() const;
    // The keys the tip names: the plain keys, or every bound shortcut as
    // this desktop writes it, joined by " or ".
    QString tipKeys() const;
    // words, then the keys in parentheses when there are any.
    QString tip() const;
    // What assistive technology reads for a control doing this action.
    QString accessibleName() const;
};

const WindowAction& windowAction(WindowActionId id);

// A tip's words without the keys it names in parentheses at its end:
// "Back 10 seconds (←)" reads "Back 10 seconds".
QString tipWithoutKeys(const QString& tip);

} // namespace orvane
