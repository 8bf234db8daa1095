// The root model of the main window: the one player and what it plays (the
// loaded video, loading and error texts, position and play state), the
// window's navigation state (mode, library page, panels, sheets, toasts) and
// the playback settings read from the user defaults. It opens links and
// library videos (resolving them, repairing a broken engine, storing them),
// builds the player's item from a download, a rewritten HLS master, a
// synthesised DASH playlist or a plain address with headers, recovers a
// failed item, keeps the resume position and continues with Up Next.
//
// Main thread only. Every property group has one change signal, emitted
// only when a value really changed. The implementation is split by topic:
// PlayerModel.cpp (state, creation, window state and toasts),
// PlayerModelOpen.cpp, PlayerModelItem.cpp, PlayerModelPlayback.cpp (tick,
// skips, saves), PlayerModelTransport.cpp, PlayerModelBookmarks.cpp,
// PlayerModelCaptions.cpp, PlayerModelAudio.cpp, PlayerModelComments.cpp and
// PlayerModelChrome.cpp (full screen, the chrome and the key monitor).
#pragma once

#include "Models/CaptionCue.h"
#include "Models/CaptionTrack.h"
#include "Models/Chapter.h"
#include "Models/Comment.h"
#include "Models/DownloadQuality.h"
#include "Models/LibraryEntry.h"
#include "Models/SearchResult.h"
#include "Models/SkipSegment.h"
#include "Models/Storyboard.h"
#include "Models/TranscriptLine.h"
#include "Models/VideoMeta.h"
#include "Platform/Core/Date.h"
#include "Player/ClipSavePanel.h"
#include "Player/Player.h"
#include "Player/WindowState.h"
#include "Resolver/Listings.h"
#include "Resolver/Resolution.h"
#include "Streams/DASHTrack.h"
#include "Streams/Throughput.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

namespace orvane {

class Clock;
class DASHSynth;
class Defaults;
class Downloads;
class Engine;
class HLSRewriter;
class KeyMonitor;
class Library;
class MouseMonitor;
class Sync;

// What the model reaches besides the library and the player; the
// application's own parts where nothing is given.
struct PlayerModelSetup {
    Clock* clock = nullptr;       // the system clock
    Defaults* defaults = nullptr; // the standard user defaults
    Engine* engine = nullptr;     // Engine::shared()
    DASHSynth* dash = nullptr;    // DASHSynth::shared()
    HLSRewriter* hls = nullptr;   // HLSRewriter::shared()
    Resolver::ResolveOptions resolveOptions;
    // The skip segments of a main-site video; Resolver::sponsorSegments.
    std::function<QCoro::Task<std::vector<SkipSegment>>(QString)> skipSegments;

    // Input, search and adding videos.
    Downloads* downloads = nullptr;         // where added videos are queued; none queues nothing
    std::function<QString()> clipboardText; // Desktop::clipboardText
    std::function<void()> alert;            // Desktop::beep

    // Clip export: where to save (none cancels), and showing the saved file.
    std::function<std::optional<QString>(const ClipSaveRequest&)> chooseClipPath; // ClipSavePanel
    std::function<void(const QString&)> reveal;                                   // Desktop::reveal
};

class PlayerModel : public QObject {
    Q_OBJECT
public:
    static constexpr double streamReuseMargin = 900; // seconds a stored stream must stay valid
    static constexpr int maxRecoveries = 2;
    static constexpr double premiereWaitLimit = 21600; // seconds
    // From a premiere's start to asking the site again, doubling while it
    // still says upcoming.
    static constexpr std::chrono::seconds premiereFirstRetry{20};
    static constexpr std::chrono::seconds premiereLongestRetry{600};
    static constexpr double saveInterval = 5;          // seconds between position saves
    static constexpr double minRate = 0.5;
    static constexpr double maxRate = 4.0;

    PlayerModel(Library& library, std::unique_ptr<Player> player, PlayerModelSetup setup = {},
                QObject* parent = nullptr);
    ~PlayerModel() override;

    Library& library() const { return library_; }
    Player& player() const { return *player_; }

    // The video site's 11-character id of a bare id or a link to the site.
    static std::optional<QString> videoID(const QString& text);
    // The library key of a link: the text itself when the library holds it,
    // else its video id.
    std::optional<QString> key(const QString& link) const;
    // The address and headers a player asset is made of; an empty map gives
    // no headers.
    static PlayerAsset asset(const QUrl& url,
                             const std::optional<std::map<QString, QString>>& headers);

    // ---- Opening (never throws; the outcome shows in the model) ----------

    // Opens a link or library key: at once from the library when its
    // stream stays valid long enough or it was downloaded, else resolved
    // (repairing the engine when the failure looks like a broken extractor),
    // stored and started. The newest open wins: an older one that returns
    // later still stores what it resolved, but neither starts it nor
    // touches loading, error or a countdown.
    QCoro::Task<> open(QString link);

    // ---- Loaded video -----------------------------------------------------

    const std::optional<QString>& entryID() const { return entryID_; }
    const std::optional<VideoMeta>& meta() const { return meta_; }
    double currentTime() const { return currentTime_; }
    bool isPlaying() const { return isPlaying_; }
    const std::optional<QString>& loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);
    bool isLive() const { return isLive_; }
    std::pair<double, double> liveWindow() const { return liveWindow_; }
    const std::optional<Storyboard>& storyboard() const { return storyboard_; }
    const QStringList& translatable() const { return translatable_; }
    const std::vector<CaptionTrack>& captionTracks() const { return captionTracks_; }
    const std::optional<CaptionTrack>& captionTrack() const { return captionTrack_; }
    // The selected track's cues, ascending by start.
    const std::vector<CaptionCue>& captionCues() const { return captionCues_; }
    // The caption to show at the position; none shows nothing.
    const std::optional<QString>& captionText() const { return captionText_; }
    const std::vector<TranscriptLine>& transcript() const { return transcript_; }
    TranscriptState transcriptState() const { return transcriptState_; }
    // The caption-language menu's choice: shows captions of this track.
    void selectCaptionTrack(const CaptionTrack& track);
    // Selects the machine translation into language (listed once).
    void translateCaptions(const QString& language);
    void toggleCaptions();
    void setShowCaptions(bool show);
    // The track machine translations are made from: the first automatic
    // one of the site's own, else the first of them.
    static std::optional<CaptionTrack> translationSource(const std::vector<CaptionTrack>& tracks);
    const std::vector<SkipSegment>& segments() const { return segments_; }

    // ---- Playback settings ------------------------------------------------

    double rate() const { return rate_; }
    bool isMuted() const { return isMuted_; }
    bool showCaptions() const { return showCaptions_; }
    bool sponsorSkip() const { return sponsorSkip_; }
    bool pauseAtChapterEnd() const { return pauseAtChapterEnd_; }
    bool listenMode() const { return listenMode_; }
    // Applies rate to the player and keeps it for the next start, also when
    // it is the rate already set (a view's binding assigns through here).
    void assignRate(double rate);
    // Rounds to hundredths and keeps the rate within 0.5 to 4.
    void setRate(double rate);
    void slower();
    void faster();
    // "1×", "1.25×": the rate with the multiplication sign.
    QString rateLabel() const;
    // Applies and keeps the mute state (also what the player's own
    // controls changed).
    void setIsMuted(bool muted);
    void toggleMute();
    void toggleSponsorSkip();
    void togglePauseAtChapterEnd();
    // What a toggle's binding writes: the value alone, no toast.
    void setSponsorSkip(bool on);
    void setPauseAtChapterEnd(bool on);
    Resolver::SearchLength searchLength() const { return searchLength_; }
    bool searchNewest() const { return searchNewest_; }

    // ---- Transport ----------------------------------------------------------

    // An exact seek, kept half a second before the end (or the live edge)
    // and not before the start.
    void seek(double seconds);
    // Puts the loaded video at seconds now and, should its item not be
    // ready yet, again once it is (instead of its resume point).
    void resumeAt(double seconds);
    // Pauses, or plays; an online stream about to expire is reopened at the
    // position instead.
    void togglePlay();
    // Opens the first key and puts the rest at the front of Up Next.
    void play(const QStringList& keys);
    // Jumps to the live edge at rate 1.
    void goLive();
    // Seconds behind the live edge; 0 when not live.
    double behindLive() const;
    // Wall-clock seconds left at the rate; 0 for live streams.
    double remainingAtRate() const;
    void nextChapter();
    // Restarts the chapter, or goes to the previous one within its first
    // three seconds.
    void prevChapter();
    // The index of the last chapter starting at or before t.
    std::optional<int> chapterIndex(double t) const;
    std::optional<Chapter> chapter(double t) const;
    // The skip-segment categories skipped automatically.
    static const std::set<QString>& autoSkipCategories();
    // Records the observed bit rate and saves the loaded video's position.
    void persistPosition();

    // ---- Audio ----------------------------------------------------------

    // The current item's audio renditions; empty until it is ready.
    const std::vector<PlayerAudioOption>& audioOptions() const { return audioOptions_; }
    const std::optional<PlayerAudioOption>& selectedAudio() const { return selectedAudio_; }
    void selectAudio(const PlayerAudioOption& option);
    // Its title, else the name of its language.
    static QString audioDisplayName(const PlayerAudioOption& option);
    // Holds the video at its lowest quality while the sound plays on.
    void setListenMode(bool on);

    // ---- Comments -------------------------------------------------------

    const std::vector<Comment>& comments() const { return comments_; }
    TranscriptState commentsState() const { return commentsState_; }
    // Times commenters refer to, ascending, at most one per ten seconds.
    const std::vector<double>& commentMarks() const { return commentMarks_; }
    // Asks the engine for the loaded video's comments, once per video.
    void loadComments();

    // ---- Bookmarks ------------------------------------------------------

    // The loaded video's bookmarks, in time order; none without a video.
    std::vector<Bookmark> bookmarks() const;
    // The bookmark at the position: from half a second before its time to
    // just under five seconds after it.
    const std::optional<Bookmark>& bookmarkHere() const { return bookmarkHere_; }
    // At the position, noted with the chapter's title.
    void addBookmark();
    // Removes it, with an Undo bound to the video it belonged to.
    void deleteBookmark(const Bookmark& bookmark);
    // Replaces the stored bookmark of the same id (an edited note).
    void updateBookmark(const Bookmark& bookmark);
    void toggleBookmark();
    // The loaded video's title, link and bookmarks as Markdown.
    QString notesMarkdown() const;

    // The sync engine's question: is this video playing here now?
    bool isPlayingVideo(const QString& key) const;
    // Takes the sync engine for the model's life, gives it the playing query
    // (which answers false once the model is gone) and starts its polling.
    void adoptSync(std::unique_ptr<Sync> sync);
    Sync* sync() const { return sync_.get(); }

    // ---- Title-bar input, search and adding videos ---------------------------
    // (PlayerModelInput.cpp, PlayerModelSearch.cpp)

    // What the title-bar field submits: opens one video, fills the Add
    // Videos sheet with links, reports a site link of no known shape, or
    // searches the site. Returns at once.
    void submit(const QString& text);
    // Opens the Add Videos sheet with the clipboard's links, one a line.
    void showAddVideos();
    // Submits the clipboard's text when it is one short link, else says so.
    void openFromClipboard();
    // Searches the site with the filters. Only the newest search writes its
    // results, the searching flag and the error banner.
    QCoro::Task<> search(QString query);
    // Searches lastQuery again, when there is one.
    void researchIfShown();
    // Opens and closes the save popover of the loaded video.
    void toggleSave();
    // Stores what the Add Videos sheet chose; upNext 1 plays next, 2 adds to
    // the end, anything else leaves Up Next alone.
    void addVideos(const std::vector<VideoMeta>& metas,
                   const std::map<QString, Resolver::Resolved>& resolved,
                   const std::vector<QUuid>& collections, int upNext,
                   std::optional<DownloadQuality> download);
    // Brings search results into the library; the ids it now holds, in order.
    QStringList adopt(const QStringList& ids);

    const std::vector<SearchResult>& searchResults() const { return searchResults_; }
    bool searching() const { return searching_; }
    const QString& lastQuery() const { return lastQuery_; }
    // Kept in the user defaults on every assignment; then searches again.
    void setSearchLength(Resolver::SearchLength length);
    void setSearchNewest(bool newest);

    // ---- Followed channels (PlayerModelChannels.cpp) -------------------------

    // The newest videos each channel check asks for.
    static constexpr int channelListLimit = 15;
    // Seconds from the start of the checks to the first pass, and from the
    // end of one pass to the start of the next.
    static constexpr int firstChannelCheck = 8;
    static constexpr int channelCheckInterval = 7200;

    // Follows the channel of this link (a toast says so) and fetches its
    // listing right away.
    void follow(const QString& url, const QString& name);
    // Stops following the channel with this key; its page gives way to Home.
    void unfollow(const QString& key);
    // Fetches the channel's newest listing into the library; a failure is
    // only logged and keeps the old listing. Never throws.
    QCoro::Task<> refreshChannel(QString key);
    // Checks every followed channel, one after another; does nothing while
    // another pass runs.
    QCoro::Task<> refreshChannels();
    // Starts the background checks (once): the first pass soon, then one two
    // hours after each pass ended, for as long as the model lives.
    void startChannelChecks();
    bool checkingChannels() const { return checkingChannels_; }

    // ---- Clip export (PlayerModelClips.cpp) -----------------------------------

    // Where a clip starting at this time ends: the next bookmark more than a
    // second later, the end of the chapter around it or the video's end,
    // whichever comes first; the time itself without a loaded video.
    double clipEnd(double after) const;
    // Asks where to save the stretch (labelled in the suggested name), then
    // exports it through the download manager; the outcome shows as toasts,
    // a failure also in the error banner.
    void exportClip(double from, double to, const QString& label);

    // ---- Window state -------------------------------------------------------

    AppMode mode() const { return mode_; }
    void setMode(AppMode mode);
    const LibraryPage& page() const { return page_; }
    void setPage(const LibraryPage& page);
    PlayerPanel panel() const { return panel_; }
    void setPanel(PlayerPanel panel);
    bool showPanel() const { return showPanel_; }
    void setShowPanel(bool show);
    bool panelFits() const { return panelFits_; }
    void setPanelFits(bool fits);
    bool showShortcuts() const { return showShortcuts_; }
    void setShowShortcuts(bool show);
    bool showAdd() const { return showAdd_; }
    void setShowAdd(bool show);
    const QString& addText() const { return addText_; }
    void setAddText(const QString& text);
    bool showSave() const { return showSave_; }
    void setShowSave(bool show);
    const std::optional<QStringList>& newCollectionFor() const { return newCollectionFor_; }
    void setNewCollectionFor(std::optional<QStringList> ids);
    const std::optional<QStringList>& confirmRemove() const { return confirmRemove_; }
    void setConfirmRemove(std::optional<QStringList> ids);
    // Counters that views watch; each raise is a change.
    int focusSearch() const { return focusSearch_; }
    void raiseFocusSearch();
    int openSettingsTick() const { return openSettingsTick_; }
    void raiseOpenSettings();

    // ---- Full screen, chrome and keys (PlayerModelChrome.cpp) ------------

    // The main window is in full screen; written by the window's observer.
    bool isFullScreen() const { return isFullScreen_; }
    void setIsFullScreen(bool fullScreen);
    // The main window, recorded by the same observer.
    QWidget* window() const { return window_; }
    void setWindow(QWidget* window);
    // The player controls are shown; only the hide timer, in full screen,
    // makes them go.
    bool chromeVisible() const { return chromeVisible_; }
    bool pointerOnChrome() const { return pointerOnChrome_; }
    // The pointer is hidden over the video with the chrome, until the mouse
    // moves; the video area shows it so (other windows and widgets keep it).
    bool pointerHidden() const { return pointerHidden_; }
    void setPointerOnChrome(bool on);
    // Enters or leaves full screen; from library mode with a video loaded
    // it shows the player first.
    void toggleFullScreen();
    // Shows the chrome and restarts its 2.5 s hide timer (full screen only).
    void pokeChrome();
    static constexpr std::chrono::milliseconds chromeHideDelay{2500};
    // Installs the player's key monitor, once per process.
    KeyMonitor& installKeyMonitor();

    const std::optional<Toast>& toast() const { return toast_; }
    // Shows a toast at once, replacing any other, for 5 seconds.
    void show(const QString& text, std::function<void()> undo = {});
    // Hides the toast (a view's close, or after its Undo ran).
    void clearToast();

signals:
    void videoChanged();    // entryID, meta, storyboard, translatable, isLive, captionTracks
    void positionChanged(); // currentTime, liveWindow
    void playingChanged();  // isPlaying
    void statusChanged();   // loading, error
    void captionsChanged(); // captionTrack, captionCues
    void captionTextChanged();
    void transcriptChanged(); // transcript, transcriptState
    void commentsChanged();   // comments, commentsState, commentMarks
    void audioChanged();      // audioOptions, selectedAudio
    void segmentsChanged();
    void bookmarkHereChanged();
    void
    settingsChanged();    // rate, isMuted, showCaptions, sponsorSkip, pauseAtChapterEnd, listenMode
    void windowChanged(); // mode, page, panel and the sheet and panel flags
    void focusSearchChanged();
    void openSettingsTickChanged();
    void toastChanged(); // every assignment

    // Input, search and followed channels.
    void searchChanged(); // searchResults, searching, lastQuery, searchLength, searchNewest
    void checkingChannelsChanged();
    void chromeChanged(); // isFullScreen, chromeVisible, pointerOnChrome, pointerHidden
    // What the desktop's Now Playing shows may have changed; afterSeek when
    // a seek just ended.
    void nowPlayingChanged(bool afterSeek);

private:
    // How an open is known: the newest one may act on the model.
    using Generation = std::uint64_t;

    void readDefaults();
    void connectPlayer();
    void setLoading(std::optional<QString> text);
    // The badge: the text an open or a countdown set, else "Loading video…"
    // while the player waits for the loaded video's data.
    void refreshLoading();
    void setCurrentTime(double seconds);
    bool isCurrent(Generation generation) const { return generation == openGeneration_; }

    // Opening.
    struct Resolution {
        std::optional<Resolver::Resolved> resolved;
        std::exception_ptr failure; // when nothing was resolved
    };
    QCoro::Task<Resolution> resolveWithRepair(QString source, Generation generation);
    void storeAndStart(const Resolver::Resolved& resolved, Generation generation);
    void report(const QString& link, const std::exception_ptr& failure,
                const std::optional<QString>& key, Generation generation);
    static bool looksLikeExtractorBreakage(const QString& description);
    void waitForStart(const QString& key, Date start);
    static QCoro::Task<> runCountdown(QPointer<PlayerModel> self, QString key, Date start);
    void start(const LibraryEntry& entry,
               const std::optional<std::map<QString, QString>>& requestHeaders);
    double resumePoint(const LibraryEntry& entry) const;
    void postOpen(const QString& key);

    // Item loading.
    void load(const QUrl& url, bool hls, const std::optional<std::vector<DASHTrack>>& dash,
              const std::optional<std::map<QString, QString>>& headers, double startAt);
    void itemStatusChanged(Player::ItemID item, PlayerItemStatus status, const QString& reason);
    void adoptStreamDuration(Player::ItemID item);
    void recover(const QString& reason);
    void videoEnded(Player::ItemID item);

    // The text a failure is logged with.
    static QString describeFailure(const std::exception_ptr& failure);

    // Audio.
    void setupAudioOptions();

    // Comments.
    static std::vector<double> commentMarksOf(const std::vector<Comment>& comments,
                                              const std::optional<VideoMeta>& meta);

    // Captions.
    void startCaptions(const LibraryEntry& entry);
    void loadCaptions(const QString& id, const CaptionTrack& track);
    void refreshCaptionTracks(const QString& id);
    void adoptCaptionTracks(const QString& id, const Resolver::Resolved& resolved);
    void applyCues(std::vector<CaptionCue> cues);
    void updateCaption();
    bool lastsForCues(const CaptionTrack& track) const;
    void setCaptionTrack(std::optional<CaptionTrack> track);
    void setCaptionCues(std::vector<CaptionCue> cues);
    void setCaptionText(std::optional<QString> text);
    void setTranscript(std::vector<TranscriptLine> lines, TranscriptState state);
    void setTranscriptState(TranscriptState state);

    // Bookmarks.
    void updateBookmarkHere();
    void insertBookmark(const QString& key, const Bookmark& bookmark);

    // Playback.
    void tick(double t);
    void followLiveWindow();
    void skipSegmentAt(double t);
    void pauseAtChapterBoundary(double t);
    void playingChangedByPlayer(bool playing);

    // Input and search.
    void postSearch(const QString& query);
    void setSearchResults(std::vector<SearchResult> results);
    void setSearching(bool searching);
    void setLastQuery(const QString& query);

    // Followed channels.
    static QCoro::Task<> runChannelChecks(QPointer<PlayerModel> self, Clock& clock,
                                          std::stop_token stop);
    void setCheckingChannels(bool checking);

    // Clip export.
    static QCoro::Task<> runClipExport(QPointer<PlayerModel> self, QPointer<Downloads> downloads,
                                       QString id, double from, double to, QString path);

    // Hooks that later behaviours fill in.
    void updateNowPlaying(bool afterSeek = false) { emit nowPlayingChanged(afterSeek); }
    void showChromeBriefly() { pokeChrome(); }
    void installRemoteCommands() {}

    // Full screen and chrome.
    void fullScreenChanged();
    void setChromeVisible(bool visible);
    void setPointerHidden(bool hidden);
    void showPointer();
    static QCoro::Task<> hideChromeLater(QPointer<PlayerModel> self, std::stop_token stop);

    Library& library_;
    const std::unique_ptr<Player> player_;
    Clock& clock_;
    Defaults& defaults_;
    Engine& engine_;
    DASHSynth& dash_;
    HLSRewriter& hls_;
    Resolver::ResolveOptions resolveOptions_;
    std::function<QCoro::Task<std::vector<SkipSegment>>(QString)> skipSegments_;
    ThroughputRecorder throughput_;

    std::unique_ptr<Sync> sync_;
    std::optional<QString> entryID_;
    std::optional<VideoMeta> meta_;
    double currentTime_ = 0;
    bool isPlaying_ = false;
    std::optional<QString> loading_;          // as shown
    std::optional<QString> requestedLoading_; // as opens and countdowns set it
    bool waitingForData_ = false;
    std::optional<QString> error_;
    int focusSearch_ = 0;
    bool showShortcuts_ = false;
    PlayerPanel panel_ = PlayerPanel::chapters;
    bool showPanel_ = true;
    bool panelFits_ = true;
    int openSettingsTick_ = 0;
    std::optional<Toast> toast_;
    AppMode mode_ = AppMode::library;
    LibraryPage page_ = LibraryPage::home();
    bool showAdd_ = false;
    QString addText_;
    bool showSave_ = false;
    std::optional<QStringList> newCollectionFor_;
    std::optional<QStringList> confirmRemove_;
    std::vector<SkipSegment> segments_;
    std::vector<CaptionTrack> captionTracks_;
    std::optional<CaptionTrack> captionTrack_;
    std::vector<CaptionCue> captionCues_;
    std::optional<QString> captionText_;
    std::vector<TranscriptLine> transcript_;
    TranscriptState transcriptState_ = TranscriptState::none;
    bool isLive_ = false;
    std::pair<double, double> liveWindow_{0, 0};
    std::optional<QString> waitingFor_;
    struct PremiereRetry {
        QString key;
        std::chrono::seconds wait;
    };
    std::optional<PremiereRetry> premiereRetry_; // the next wait after a premiere's start
    QStringList translatable_;
    std::optional<Storyboard> storyboard_;
    bool showCaptions_ = false;
    bool isMuted_ = false;
    bool sponsorSkip_ = true;
    bool pauseAtChapterEnd_ = false;
    bool listenMode_ = false;
    double rate_ = 1.0;
    Resolver::SearchLength searchLength_ = Resolver::SearchLength::any;
    bool searchNewest_ = false;
    double lastTick_ = 0;
    Date lastSave_;
    Date lastSeekAt_;
    std::set<QString> skippedSegments_;
    std::optional<Bookmark> bookmarkHere_;
    std::vector<Comment> comments_;
    TranscriptState commentsState_ = TranscriptState::none;
    std::vector<double> commentMarks_;
    std::vector<PlayerAudioOption> audioOptions_;
    std::optional<PlayerAudioOption> selectedAudio_;
    int recoveries_ = 0;
    std::optional<double> pendingResume_;
    // The stored place of a video started before it: not saved over with an
    // earlier one until playback reaches it or the user seeks.
    std::optional<double> keepPositionUntil_;

    std::optional<Player::ItemID> item_; // the item built by the last load
    // A place asked for (resumeAt) before that item was ready: the item
    // opens at its own start, and goes there once it is ready.
    std::optional<double> placeWhenReady_;
    std::optional<QString> itemRefusal_; // why an adapter refused that item's stream
    Generation openGeneration_ = 0;
    bool loadingShowsOpen_ = false; // loading holds an open's text, not a countdown's

    // Input, search and adding videos.
    Downloads* downloads_ = nullptr;
    std::function<QString()> clipboardText_;
    std::function<void()> alert_;
    std::vector<SearchResult> searchResults_;
    bool searching_ = false;
    QString lastQuery_;
    Generation searchGeneration_ = 0; // the newest search started

    // Followed channels.
    bool checkingChannels_ = false;
    std::optional<QCoro::Task<>> channelLoop_;
    std::stop_source channelLoopStop_; // stopped when the model goes

    // Full screen and chrome.
    bool isFullScreen_ = false;
    QPointer<QWidget> window_;
    bool chromeVisible_ = true;
    bool pointerOnChrome_ = false;
    std::optional<std::stop_source> chromeTimer_;
    std::unique_ptr<MouseMonitor> mouseMonitor_;
    bool pointerHidden_ = false;

    // Clip export.
    std::function<std::optional<QString>(const ClipSaveRequest&)> chooseClipPath_;
    std::function<void(const QString&)> reveal_;
};

} // namespace orvane
