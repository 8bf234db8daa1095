// What every view of the main window is made from: the models, the clock,
// the desktop's Reduce Motion answer and one factory per view that another
// part of the application provides. Each factory starts as a plain stand-in
// that the owning part replaces; the window keeps one environment and hands
// it to every view it builds, so no view declares a seam of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QMenu;
class QUrl;
class QWidget;

namespace orvane {

class Clock;
class Defaults;
class Downloads;
class Engine;
class Library;
class LibraryPage;
class PlayerModel;
class VideoSurface;

struct ViewEnvironment;

// A view made for the environment, owned by parent.
using ViewFactory = std::function<QWidget*(const ViewEnvironment& env, QWidget* parent)>;

struct ViewEnvironment {
    // Fills every view factory with its stand-in and the input and full-screen
    // hooks with the model's own operations.
    ViewEnvironment(PlayerModel& model, Library& library, Clock& clock, Defaults& defaults,
                    Downloads* downloads = nullptr);

    PlayerModel& model;
    Library& library;
    Clock& clock;
    Defaults& defaults;
    Downloads* downloads; // none in views that do not need it

    // The desktop's Reduce Motion setting (animations switched off).
    std::function<bool()> reduceMotion;

    // ---- Views of other parts ---------------------------------------------

    ViewFactory libraryScreen; // sidebar and library page
    ViewFactory playerScreen;  // the video with its controls and panels
    ViewFactory saveButton;    // the title bar's Save control
    ViewFactory updateBanner;  // shows itself only while an update is offered
    // The Add Videos sheet, pre-filled with initial (links, one per line); it
    // closes itself with done().
    std::function<QDialog*(const ViewEnvironment& env, const QString& initial, QWidget* parent)>
        addVideosSheet;
    // The title of a library page for the last search query.
    std::function<QString(const LibraryPage& page, const Library& library, const QString& query)>
        libraryPageTitle;

    // Whether the update banner has a place in the window.
    bool updatesEnabled = false;
    // Shows the one Settings window.
    std::function<void()> openSettings;

    // ---- Player screen --------------------------------------------------------

    // The window's one video surface, which the player screen and the mini
    // player borrow in turn; none where nothing draws the video (tests on
    // the scripted player).
    VideoSurface* videoSurface = nullptr;
    // The resolver engine: its version shows in the Info tab, and the Add
    // Videos sheet looks links up with it; Engine::shared() when none.
    Engine* engine = nullptr;
    // The pieces the player screen places; empty stand-ins until their parts
    // provide them.
    ViewFactory playerTimeline;  // the timeline with seek previews
    ViewFactory chapterLabel;    // the title of the chapter being played
    ViewFactory liveReadout;     // the time readout of a live stream
    ViewFactory downloadControl; // the control bar's download control
    ViewFactory chaptersPanel;
    ViewFactory transcriptPanel;
    ViewFactory notesPanel;
    ViewFactory upNextPanel; // the Up Next list in its panel style
    ViewFactory commentsPanel;

    // ---- Player panels --------------------------------------------------------

    // Saves the loaded video from..to (seconds) as a video file whose name
    // is made from label: the model asks where and exports it.
    std::function<void(double from, double to, const QString& label)> exportClip;

    // ---- Library videos ---------------------------------------------------

    // Hands a web address to the desktop (only http and https are opened).
    std::function<void(const QUrl& url)> openUrl;
    // Shows a downloaded file selected in the file manager.
    std::function<void(const QString& path)> revealFile;
    // Adds the device-sync items for the ids to a video menu (none until
    // device sync provides them).
    std::function<void(const ViewEnvironment& env, QMenu& menu, const QStringList& ids)>
        syncMenuItems;

    // ---- Library pages ----------------------------------------------------

    // The pages the library router shows that other parts provide; labelled
    // stand-ins until they do.
    ViewFactory upNextPage;   // the Up Next list in its page style
    ViewFactory upNextColumn; // the Up Next list in the Home page's column style
    ViewFactory offlinePage;
    ViewFactory syncPage;
    ViewFactory searchPage;
    // The page of the followed channel with that key.
    std::function<QWidget*(const ViewEnvironment& env, const QString& key, QWidget* parent)>
        channelPage;

    // ---- Device sync --------------------------------------------------------

    // The sidebar's iPhone & iPad row; none (no row) until device sync
    // provides it.
    ViewFactory devicesItem;
    // The save popover's "save-icloud" toggle for the loaded video; none
    // until device sync provides it.
    ViewFactory iCloudToggle;

    // ---- Title-bar input ----------------------------------------------------

    // Opens, adds or searches what was typed.
    std::function<void(const QString& text)> submit;
    // Opens the Add Videos sheet (with the clipboard's links).
    std::function<void()> showAddVideos;
    // A search is running.
    std::function<bool()> searching;
    // The last search's query.
    std::function<QString()> lastQuery;

    // ---- Full screen --------------------------------------------------------

    // Told the main window and whether it is in full screen, as they change
    // (the model's window and full-screen state).
    std::function<void(QWidget* window)> windowChanged;
    std::function<void(bool fullScreen)> fullScreenChanged;
};

} // namespace orvane
