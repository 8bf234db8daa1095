/*
 * Builds the action table once, on the first look-up, and derives from its rows the strings that
 * menus, tips and assistive technology show. The rows are written in reading order, sorted by id
 * and then indexed by the id's number, so each id needs exactly one row. The text methods only
 * combine the fields of their own row and change nothing. Taking the keys out of a finished tip
 * works on the text alone, without the table.
 */
#include "Shell/WindowActions.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace orvane {
namespace {

using Id = WindowActionId;

// The literals hold characters outside Latin-1, such as the ellipsis and the arrows, so they must
// be decoded as UTF-8.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each combination becomes a sequence of its own, so the list holds alternatives: F9 or
// Ctrl+Alt+S, not one pressed after the other.
QList<QKeySequence> keys(std::initializer_list<QKeyCombination> combinations) {
    QList<QKeySequence> sequences;
    for (const QKeyCombination combination : combinations)
        sequences << QKeySequence(combination);
    return sequences;
}

// Rows are filled by position: id, title, symbol, words, keys, shortcuts, label, tipNote. A value
// put one place off can still compile, because most fields are strings. A row fills either keys or
// shortcuts, not both, since tipKeys() would show only the keys. The two states of one action,
// such as save and saved, repeat the same keys.
std::vector<WindowAction> makeTable() {
    // Sidebar: F9 is the desktop's own sidebar key; Ctrl+Alt+S is there for
    // keyboards whose function keys need a modifier. Nothing on the Super
    // key: the desktop keeps that for itself.
    const QList<QKeySequence> sidebarKeys = keys({Qt::Key_F9, Qt::CTRL | Qt::ALT | Qt::Key_S});
    return {
        {Id::about, text("About Orvane"), {}, {}, {}, {}, {}, {}},
        {Id::checkForUpdates, text("Check for Updates…"), {}, {}, {}, {}, {}, {}},
        {Id::settings, text("Settings…"), {}, {}, {}, keys({Qt::CTRL | Qt::Key_Comma}), {}, {}},
        {Id::quit, text("Quit Orvane"), {}, {}, {}, keys({Qt::CTRL | Qt::Key_Q}), {}, {}},
        {Id::addVideos, text("Add Videos…"), text("plus"),
         text("Add videos: links, playlists or channels"), {}, keys({Qt::CTRL | Qt::Key_N}), {},
         {}},
        {Id::newCollection, text("New Collection…"), {}, {}, {},
         keys({Qt::CTRL | Qt::SHIFT | Qt::Key_N}), {}, {}},
        {Id::openLink, text("Open Link…"), {}, text("Paste a YouTube link, or type to search"), {},
         keys({Qt::CTRL | Qt::Key_L}), {}, {}},
        {Id::openFromClipboard, text("Open Link from Clipboard"), {}, {}, {},
         keys({Qt::CTRL | Qt::SHIFT | Qt::Key_V}), {}, {}},
        {Id::save, text("Save…"), {}, {}, {}, keys({Qt::CTRL | Qt::Key_D}), {}, {}},
        {Id::saved, text("Saved…"), {}, {}, {}, keys({Qt::CTRL | Qt::Key_D}), {}, {}},
        {Id::nowPlaying, text("Now Playing"), {}, text("Now Playing"), {},
         keys({Qt::CTRL | Qt::Key_1}), {}, {}},
        {Id::library, text("Library"), {}, text("Library"), {}, keys({Qt::CTRL | Qt::Key_2}), {},
         {}},
        {Id::hideSidebar, text("Hide Sidebar"), text("sidebar.left"), text("Hide the sidebar"), {},
         sidebarKeys, {}, {}},
        {Id::showSidebar, text("Show Sidebar"), text("sidebar.left"), text("Show the sidebar"), {},
         sidebarKeys, {}, {}},
        {Id::mainMenu, text("Main Menu"), text("open-menu"), text("Main Menu"), {},
         keys({Qt::Key_F10}), {}, {}},

        {Id::play, text("Play"), text("play.fill"), text("Play"), text("Space"), {}, {}, {}},
        {Id::pause, text("Pause"), text("pause.fill"), text("Pause"), text("Space"), {}, {}, {}},
        {Id::back10, text("Back 10 Seconds"), text("gobackward.10"), text("Back 10 seconds"),
         text("←"), {}, {}, {}},
        {Id::forward10, text("Forward 10 Seconds"), text("goforward.10"),
         text("Forward 10 seconds"), text("→"), {}, {}, {}},
        {Id::back60, text("Back 1 Minute"), {}, text("Back 1 minute"), text("Shift+←"), {}, {}, {}},
        {Id::forward60, text("Forward 1 Minute"), {}, text("Forward 1 minute"), text("Shift+→"),
         {}, {}, {}},
        {Id::previousChapter, text("Previous Chapter"), text("backward.end.fill"),
         text("Previous chapter"), text("P"), {}, {}, {}},
        {Id::nextChapter, text("Next Chapter"), text("forward.end.fill"), text("Next chapter"),
         text("N"), {}, {}, {}},
        {Id::slower, text("Slower"), {}, text("Slower"), text("["), {}, {}, {}},
        {Id::faster, text("Faster"), {}, text("Faster"), text("]"), {}, {}, {}},
        {Id::normalSpeed, text("Normal Speed"), {}, text("Normal speed"), text("\\"), {}, {}, {}},
        {Id::speed, {}, {}, text("Speed"), text("[ / ]"), {}, {}, {}},
        {Id::audioTrack, {}, text("waveform"), text("Audio track"), {}, {}, {}, {}},
        {Id::mute, text("Mute"), text("speaker.wave.2.fill"), text("Mute"), text("M"), {}, {}, {}},
        {Id::unmute, text("Unmute"), text("speaker.slash.fill"), text("Unmute"), text("M"), {}, {},
         {}},
        {Id::showCaptions, text("Show Captions"), text("captions.bubble"), text("Show captions"),
         text("C"), {}, text("Show Captions"), {}},
        {Id::hideCaptions, text("Hide Captions"), text("captions.bubble"), text("Hide captions"),
         text("C"), {}, text("Hide Captions"), {}},
        {Id::captionLanguage, {}, text("chevron.down"), text("Caption language"), {}, {},
         text("Caption Language"), {}},
        {Id::addBookmark, text("Add Bookmark"), text("bookmark"), text("Bookmark this moment"),
         text("B"), {}, text("Add Bookmark"), {}},
        {Id::removeBookmark, text("Remove Bookmark"), text("bookmark.fill"),
         text("Remove the bookmark"), text("B"), {}, text("Remove Bookmark"), {}},
        {Id::pauseAtChapterEnd, text("Pause at Chapter End"), text("pause.circle"),
         text("Pause when this chapter ends"), text("E"), {}, {}, {}},
        {Id::dontPauseAtChapterEnd, text("Don’t Pause at Chapter End"), text("pause.circle"),
         text("Will pause when this chapter ends. Click to cancel"), text("E"), {}, {}, {}},
        {Id::skipSponsors, text("Skip Sponsors"), text("forward.frame"),
         text("Skip sponsor segments automatically, using SponsorBlock"), text("S"), {}, {}, {}},
        {Id::stopSkippingSponsors, text("Stop Skipping Sponsors"), text("forward.frame"),
         text("Skipping sponsor segments automatically. Click to stop"), text("S"), {}, {}, {}},
        {Id::listenModeOff, {}, text("headphones"),
         text("Listen mode: drop the video to the lowest quality to save bandwidth"), {}, {}, {},
         {}},
        {Id::listenModeOn, {}, text("headphones"),
         text("Listen mode is on: video at the lowest quality to save bandwidth. Click to turn "
              "off"),
         {}, {}, {}, {}},
        {Id::fullScreen, text("Full Screen"), text("arrow.up.left.and.arrow.down.right"),
         text("Full screen: just the video"), text("F"), {}, text("Full Screen"),
         text("F, or double-click it")},
        {Id::exitFullScreen, text("Exit Full Screen"), text("arrow.down.right.and.arrow.up.left"),
         text("Exit full screen"), text("F"), {}, text("Exit Full Screen"), text("F or Esc")},

        {Id::copyDiagnostics, text("Copy Diagnostics"), {}, {}, {}, {}, {}, {}},
        {Id::keyboardShortcuts, text("Keyboard Shortcuts"), {}, {}, {},
         keys({Qt::CTRL | Qt::Key_Slash}), {}, {}},
    };
}

// The function-local static is initialised once, even when several threads ask first at the same
// time, and is not changed afterwards. References into it therefore stay valid while the program
// runs.
const std::vector<WindowAction>& table() {
    static const std::vector<WindowAction> actions = [] {
        std::vector<WindowAction> made = makeTable();
        // In the order of the ids, so that a look-up is an index.
        std::sort(made.begin(), made.end(), [](const WindowAction& a, const WindowAction& b) {
            return static_cast<int>(a.id) < static_cast<int>(b.id);
        });
        // Catches an id with no row or with two. Without a row for quit (3), addVideos (4) would
        // land at index 3, and every later id would answer with its neighbour's row. The check
        // runs only where Q_ASSERT is enabled, so run such a build after changing the enum or the
        // table.
        for (std::size_t i = 0; i < made.size(); ++i)
            Q_ASSERT(static_cast<std::size_t>(made[i].id) == i);
        return made;
    }();
    return actions;
}

} // namespace

// Qt menus show what follows the tab in the shortcut column, so Play gives "Play", a tab and
// "Space". Bound shortcuts are not added here. An empty title stays empty even with keys, as for
// speed, so no item consists of keys alone.
QString WindowAction::menuText() const {
    return keys.isEmpty() || title.isEmpty() ? title : title + QLatin1Char('\t') + keys;
}

// The first source that has something wins: the note, then the plain keys, then the shortcuts.
// Full Screen gives its note rather than "F"; Hide Sidebar has only shortcuts and gives "F9 or
// Ctrl+Alt+S". With none of the three the list is empty and joins to an empty string, which tip()
// takes as no keys.
QString WindowAction::tipKeys() const {
    if (!tipNote.isEmpty())
        return tipNote;
    if (!keys.isEmpty())
        return keys;
    QStringList named;
    for (const QKeySequence& shortcut : shortcuts)
        named << shortcut.toString(QKeySequence::NativeText);
    return named.join(QStringLiteral(" or "));
}

QString WindowAction::tip() const {
    const QString named = tipKeys();
    return named.isEmpty() ? words : words + QStringLiteral(" (") + named + QLatin1Char(')');
}

// The label comes first, so captions read "Show Captions" although their tip says "Show captions".
// Rows without a label use the tip's words, and rows without those, such as quit, fall back to the
// menu title.
QString WindowAction::accessibleName() const {
    if (!label.isEmpty())
        return label;
    return words.isEmpty() ? title : words;
}

// The number of the id is the index, which holds only because table() sorts its rows. A value
// outside the enum makes at() throw std::out_of_range.
const WindowAction& windowAction(WindowActionId id) {
    return table().at(static_cast<std::size_t>(id));
}

QString tipWithoutKeys(const QString& tip) {
    // Only a closing parenthesis at the very end: "Speed ([ / ])" and
    // "Exit full screen (F or Esc)" lose theirs, a tip that goes on after
    // its keys ("Show captions (C): English") keeps its words whole but the
    // keys.
    static const QRegularExpression trailing(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // The lookahead needs the colon but leaves it in place, so "Show captions (C): English"
    // becomes "Show captions: English". The leading \s* takes the space before the parenthesis
    // too, or it would be left standing before the colon.
    static const QRegularExpression inner(QStringLiteral("\\s*\\([^()]*\\)(?=:)"));
    QString words = tip;
    words.remove(trailing);
    words.remove(inner);
    return words;
}

} // namespace orvane
