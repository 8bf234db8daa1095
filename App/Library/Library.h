// The application's one store of the user's videos and their organisation
// (collections, Up Next, offline rules, download requests and declines,
// followed channels), kept in "library.json" and "collections.json" in the
// per-user folder, with a cache of caption cues beside them.
//
// Main thread only. Signals fire only when the stored value really changed.
// Files are written on a background queue, one write in flight: the changes
// made meanwhile wait on this thread and go out together, in their newest
// state, when the write ends (the entries and the organisation keep the
// order in which they were first saved). A changed entry goes to the
// journal beside "library.json" ("library.journal") as one line, and the
// journal is folded into "library.json" once it passes its bound and when
// the store is released; nothing here ever copies the whole table.
// Operations never fail towards the caller. A folder removed while the
// application runs is made again by the next write; a write that fails is
// logged once and announced once (saveFailed), not again until one has
// succeeded, and what it could not write goes out with the next one.
//
// A file that cannot be loaded is never overwritten: it is renamed aside
// ("<name>.bad-<stamp>") while loading, and the library says where it went
// (keptAside), so that an empty library is never taken for lost data. While the
// entries could not be loaded, the collections and Up Next keep the ids they
// were stored with (they are not checked against the empty library), and
// "collections.json" is renamed aside with the same stamp, so that good
// entries put back find their memberships again.
#pragma once

#include "Library/CueCache.h"
#include "Platform/WriteQueue/WriteQueue.h"
#include "Models/CaptionCue.h"
#include "Models/CaptionTrack.h"
#include "Models/FeedVideo.h"
#include "Models/FollowedChannel.h"
#include "Models/LibraryEntry.h"
#include "Models/Organization.h"
#include "Models/StreamRef.h"
#include "Models/VideoCollection.h"
#include "Models/VideoMeta.h"
#include "Platform/Async/Clock.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class Library : public QObject {
    Q_OBJECT
public:
    using Entries = QHash<QString, LibraryEntry>;
    using Change = std::function<void(LibraryEntry&)>;

    // $XDG_DATA_HOME/Orvane with its "captions" and "transcripts" folders,
    // created on first use. Other per-user files of the application live here.
    static QString dir();
    static const QUuid& watchLaterID() { return VideoCollection::watchLaterID(); }

    // The entries file of a library folder, read and decoded on a thread of
    // its own while the rest of the process starts. A library made for that
    // folder takes what it read instead of reading the file itself. Reads
    // only: creates no folder and sets nothing aside.
    class EarlyRead;
    static std::shared_ptr<EarlyRead> readEarly(const QString& folder);

    // Loads the files of dir(), on the system clock.
    explicit Library(QObject* parent = nullptr);
    // Loads the files of folder (created with its sub-folders when missing),
    // taking its entries from early when that read the same folder.
    Library(QString folder, Clock& clock, QObject* parent = nullptr,
            std::shared_ptr<EarlyRead> early = nullptr);
    // Finishes the queued writes.
    ~Library() override;

    const QString& folder() const { return folder_; }
    // False when "library.json" existed at start-up but could not be read:
    // what the library lacks then may only be missing, not gone.
    bool loadedIntact() const { return loadedIntact_; }
    QString libraryFile() const;
    QString journalFile() const;
    QString collectionsFile() const;

    // A file of the library that could not be read, as it was kept: the
    // name it was given in the folder (its own name when it could not be
    // moved, and then it is never written over either).
    struct KeptAside {
        QString name;
        QString folder;
        bool operator==(const KeptAside&) const = default;
    };
    // The file that failed to load and was set aside (the entries file when
    // both were); none when everything loaded.
    const std::optional<KeptAside>& keptAside() const { return keptAside_; }
    // The sentence that tells the user.
    static QString keptAsideMessage(const KeptAside& kept);

    // ---- Entries -------------------------------------------------------

    const Entries& entries() const { return entries_; }
    // Stores the whole dictionary (without saving); an equal one is not a change.
    void setEntries(Entries entries);
    std::optional<LibraryEntry> entry(const QString& id) const;
    bool contains(const QString& id) const { return entries_.contains(id); }

    // Applies change to the stored entry; nothing happens for an unknown id.
    // Sets finishedAt when finished turns true, and calls the organise hook
    // whenever finished changes. persist false keeps the change in memory
    // until the next save.
    void update(const QString& id, bool persist, const Change& change);
    // Stores the entry under its id, replacing any other, and saves.
    void upsert(LibraryEntry entry);
    // Creates an unstarted entry, or refreshes the stream, captions and
    // (when they bring chapters or a page) metadata of an existing one.
    void add(const VideoMeta& meta, std::optional<StreamRef> stream = std::nullopt,
             std::optional<std::vector<CaptionTrack>> captions = std::nullopt);
    // Deletes the videos from the library (removeFromCollection() only takes
    // them out of one collection): discards the downloaded files, drops the
    // entries and their ids from the collections, Up Next and the requests;
    // saves both files and calls the organise hook, also when no id was known.
    void remove(const QStringList& ids);
    void remove(const QString& id) { remove(QStringList{id}); }

    // Computed on every call, newest first.
    std::vector<LibraryEntry> all() const;              // by added, else lastWatched
    std::vector<LibraryEntry> recentlyAdded() const;    // unstarted
    std::vector<LibraryEntry> continueWatching() const; // started, not finished; by lastWatched
    std::vector<LibraryEntry> finished() const;         // by lastWatched
    std::vector<LibraryEntry> downloaded() const;       // by download date

    // ---- Organisation record and persistence ----------------------------

    const Organization& org() const { return org_; }
    // Stores the record (without saving). Views that edit it call
    // saveOrganize() afterwards.
    void setOrg(Organization org);
    // Called (on the main thread) after every saved change of collections,
    // Up Next, rules, requests or declines, after removals and when a
    // video's finished flag changes; never for followed channels.
    void setOnOrganize(std::function<void()> hook) { onOrganize_ = std::move(hook); }

    // Writes the changed entries / the organisation record in the
    // background.
    void save();
    // Saves the organisation record, then calls the organise hook.
    void saveOrganize();
    // Waits for every queued write, then reads "collections.json" back.
    std::optional<Organization> roundTrip();
    // Blocks until every change saved so far is written (or failed).
    void waitForWrites();
    // The same, with the journal folded into "library.json", so that the
    // file alone holds the whole library: for runs that end without
    // releasing the store (the self-test, the UI test).
    void waitForWholeFile();
    // Why the last write failed; none while writing works.
    const std::optional<QString>& saveFailure() const { return saveFailure_; }
    // The sentence that tells the user.
    static QString saveFailedMessage(const QString& reason);

    // Changes made while a batch is open are one change of the library:
    // each entry still names itself (entryChanged), then entriesChanged,
    // the organise hook and the write come once, when the last batch ends.
    class Batch {
    public:
        explicit Batch(Library& library) : library_(library) { library_.beginBatch(); }
        ~Batch() { library_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Library& library_;
    };

    // ---- Caption cue cache (on the calling thread) ----------------------

    // track: the language code, with "auto-" for automatic tracks.
    void storeCues(const QString& id, const QString& track, const std::vector<CaptionCue>& cues);
    std::optional<std::vector<CaptionCue>> cachedCues(const QString& id,
                                                      const QString& track) const;

    // ---- Collections ----------------------------------------------------

    // The stored Watch Later, or an empty unstored one.
    VideoCollection watchLater() const;
    std::vector<VideoCollection> userCollections() const;
    std::optional<VideoCollection> collection(const QUuid& id) const;
    std::vector<VideoCollection> collectionsContaining(const QString& videoID) const;
    bool isSaved(const QString& videoID) const;

    // The id of the collection with that name (trimmed, compared without
    // regard to case), else of a new one at the end ("Untitled Collection"
    // for a blank name).
    QUuid createCollection(const QString& name);
    void rename(const QUuid& id, const QString& name);
    void deleteCollection(const QUuid& id);
    // Membership only: the videos stay in the library and in every other
    // collection. Each saves, also when no collection has the id.
    // Puts the ids that have entries and are not yet in the collection, in
    // the given order, at its front.
    void addToCollection(const QStringList& ids, const QUuid& collectionID);
    void removeFromCollection(const QStringList& ids, const QUuid& collectionID);
    void toggle(const QString& videoID, const QUuid& collectionID);
    void setDownloadAll(const QUuid& id, bool downloadAll);
    // Offsets and destination count in userCollections(); Watch Later ends
    // up first.
    void moveCollections(const QSet<int>& from, int to);

    // ---- Up Next --------------------------------------------------------

    void playNext(const QStringList& ids);
    void addToEnd(const QStringList& ids);
    void removeFromUpNext(const QStringList& ids);
    void moveUpNext(const QSet<int>& from, int to);
    void clearUpNext();
    void shuffleUpNext();

    // ---- Download requests and declines ---------------------------------

    void request(const QString& id);
    // Asks for every id not yet asked for, in order, and forgets their
    // declines: one organisation change, one write, one organise call.
    void request(const QStringList& ids);
    void decline(const QString& id);
    QSet<QString> declined() const;
    // Drops a completed request; saves only when the id was requested.
    void fulfilled(const QString& id);
    // The link the resolver is given for a stored (or unknown) video.
    QString source(const QString& id) const;

    // ---- Followed channels ----------------------------------------------

    // The canonical form of a channel link: trimmed, https, the site's
    // canonical host, without a final tab name or slash.
    static QString channelKey(const QString& link);
    std::optional<FollowedChannel> channel(const QString& key) const;
    bool isFollowing(const std::optional<QString>& link) const;
    void follow(const QString& link, const QString& name);
    void unfollow(const QString& key);
    void setFeed(const QString& key, const std::vector<FeedVideo>& videos,
                 const std::optional<QString>& name = std::nullopt);
    void markSeen(const QString& key);
    // The listing without seen videos and without videos in the library.
    std::vector<FeedVideo> newVideos(const FollowedChannel& channel) const;

signals:
    // After any change of entries; entryChanged first names each entry
    // stored or removed by an in-place change.
    void entriesChanged();
    void entryChanged(const QString& id);
    void orgChanged();
    // A write failed after the last one that worked; message is the
    // sentence for the error banner. Once per run of failures.
    void saveFailed(const QString& message);
    // A write worked again after saveFailed.
    void savedAgain();

private:
    void load(std::shared_ptr<EarlyRead> early);
    // Sets the files that failed to load aside and notes the first.
    void keepUnreadableAside();
    // False when "library.json" exists but could not be loaded.
    bool loadEntries(Date loadedAt, std::shared_ptr<EarlyRead> early);
    // The stored record, else a fresh one.
    Organization loadOrganization(Date loadedAt);
    // Stores entry under id; true when it differs from what was there.
    bool store(const QString& id, LibraryEntry entry);
    // Applies change to a copy of the record and stores it.
    void changeOrg(const std::function<void(Organization&)>& change);
    // The hook-less organisation save (followed channels).
    void saveOrg();
    void callOrganizeHook();
    // Remembers how the entry was before its first change since the last
    // handoff to the write queue.
    void noteChange(const QString& id);
    void entriesDidChange();
    void scheduleHandoff();
    // Gives the write queue what changed, when no write is in flight.
    void handOff();
    struct Outcome {
        std::optional<QString> failure;
        bool needsWhole = false;
    };
    void written(quint64 sequence, const Outcome& outcome);
    void beginBatch();
    void endBatch();
    bool hasEntry(const QString& id) const { return entries_.contains(id); }

    QString folder_;
    Clock& clock_;
    Entries entries_;
    Organization org_;
    std::function<void()> onOrganize_;
    bool loadedIntact_ = true;
    std::optional<KeptAside> keptAside_;
    CueCache cues_;
    // What changed since the last handoff: each entry as it was then (none:
    // it was not there).
    QHash<QString, std::optional<LibraryEntry>> changedSince_;
    bool wholeTable_ = false; // assigned whole: the next write takes all of it
    bool libraryDue_ = false; // save() since the last handoff
    bool orgDue_ = false;
    bool orgFirst_ = false; // the organisation was saved before the entries
    bool foldDue_ = false;
    bool writing_ = false; // a handoff is on the write queue
    bool handoffPosted_ = false;
    quint64 handoffs_ = 0;
    int batchDepth_ = 0;
    bool batchEntriesChanged_ = false;
    bool batchOrganize_ = false;
    std::optional<QString> saveFailure_;
    // What the write queue remembers between its items (only it touches it).
    struct Handoff;
    struct WriterState;
    std::shared_ptr<WriterState> writerState_;
    // Last, so that it is destroyed first: its destructor finishes the
    // queued writes, which hold only snapshots and the writer state.
    std::unique_ptr<WriteQueue> writes_;
};

} // namespace orvane
