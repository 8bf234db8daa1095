#include "Library/Library.h"

#include "Downloads/DownloadFiles.h"
#include "Library/EntriesFile.h"
#include "Library/LibraryJournal.h"
#include "Library/Log.h"
#include "Library/LibraryFiles.h"
#include "Library/LibraryLists.h"
#include "Library/ListMoves.h"
#include "Library/SavedFile.h"
#include "Models/VideoKey.h"
#include "Models/VideoSite.h"
#include "Platform/Json/Json.h"
#include "Platform/Json/JsonPieces.h"
#include "Platform/Places/Places.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace orvane {

namespace {

const QString libraryFileName = QStringLiteral("library.json");
const QString collectionsFileName = QStringLiteral("collections.json");
const QString journalFileName = QStringLiteral("library.journal");
const QString untitledCollection = QStringLiteral("Untitled Collection");

// How many seen ids a channel keeps beyond those of its current listing.
constexpr qsizetype seenIdsKept = 200;

// Collection and channel names compare in the user's language, ignoring case.
QCollator nameCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Every field of the record; a field added to Organization belongs here too.
bool sameOrganization(const Organization& a, const Organization& b) {
    return a.collections == b.collections && a.upNext == b.upNext && a.rules == b.rules &&
           a.requested == b.requested && a.declined == b.declined && a.channels == b.channels;
}

// A derived list: sorted as pointers, then copied (cheaper than sorting
// the entries themselves).
std::vector<LibraryEntry> listed(const Library::Entries& entries, LibraryList list) {
    return LibraryLists::copied(LibraryLists::sorted(entries, list));
}

QSet<QString> asSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

QStringList idsOf(const std::vector<FeedVideo>& videos) {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(videos.size()));
    for (const FeedVideo& video : videos)
        ids.append(video.id);
    return ids;
}

// The first occurrence of each id, in order.
QStringList withoutDuplicates(const QStringList& ids) {
    QStringList out;
    QSet<QString> taken;
    for (const QString& id : ids)
        if (!taken.contains(id)) {
            taken.insert(id);
            out.append(id);
        }
    return out;
}

VideoCollection* firstCollection(Organization& org, const QUuid& id) {
    for (VideoCollection& collection : org.collections)
        if (collection.id == id)
            return &collection;
    return nullptr;
}

FollowedChannel* firstChannel(Organization& org, const QString& key) {
    if (!org.channels)
        return nullptr;
    for (FollowedChannel& channel : *org.channels)
        if (channel.id == key)
            return &channel;
    return nullptr;
}

// Channel names, channel links and languages repeat across the videos of a
// library: the loaded entries share one copy of each text instead of
// holding one per video, and an entry's metadata shares its id.
class RepeatedTexts {
public:
    void shareIn(LibraryEntry& entry) {
        if (entry.meta.id == entry.id)
            entry.meta.id = entry.id;
        share(entry.meta.channel);
        share(entry.meta.channelURL);
        share(entry.meta.language);
    }

private:
    void share(QString& text) {
        const auto known = texts_.constFind(text);
        if (known == texts_.cend())
            texts_.insert(text);
        else
            text = *known;
    }
    void share(std::optional<QString>& text) {
        if (text)
            share(*text);
    }

    QSet<QString> texts_;
};

} // namespace

// Lives on the write queue: set up while loading (before any item is
// queued), then used only by queued items.
struct Library::WriterState {
    WriterState(const QString& folder, QString libraryFile, QString journalFile,
                QString collectionsFile)
        : entries(folder, std::move(libraryFile), std::move(journalFile)),
          collections(folder, std::move(collectionsFile)) {}

    // One handoff of the store's changes: what became of it.
    Outcome write(Handoff work);

    EntriesFile entries;
    SavedFile collections;
    // The newest record that could not be written yet.
    std::optional<Organization> unwrittenOrg;

    // The outcome of the last handoff, for a caller that waited for the
    // queue instead of its message.
    std::mutex outcomeLock;
    Outcome lastOutcome;
};

// What the window's thread gives the write queue: the changes made since
// the last handoff, never the whole table (unless it was assigned whole).
struct Library::Handoff {
    std::vector<EntriesFile::Delta> deltas;
    std::optional<Entries> whole;
    std::optional<Organization> org;
    bool orgFirst = false;
    bool fold = false;
};

Library::Outcome Library::WriterState::write(Handoff work) {
    std::optional<QString> failure;
    const auto note = [&failure](std::optional<QString> problem) {
        if (problem && !failure)
            failure = std::move(problem);
    };
    const auto writeEntries = [&] {
        if (work.whole)
            note(entries.writeWhole(std::move(*work.whole)));
        if (!work.deltas.empty() || work.fold || entries.hasUnwritten())
            note(entries.write(work.deltas, work.fold));
    };
    const auto writeOrg = [&] {
        if (work.org)
            unwrittenOrg = std::move(work.org);
        if (!unwrittenOrg)
            return;
        QString why;
        if (collections.write([this] { return json::serialize(json::encode(*unwrittenOrg)); },
                              &why))
            unwrittenOrg.reset();
        else
            note(why);
    };
    if (work.orgFirst) {
        writeOrg();
        writeEntries();
    } else {
        writeEntries();
        writeOrg();
    }
    const Outcome outcome{failure, entries.needsWhole()};
    const std::lock_guard guard(outcomeLock);
    lastOutcome = outcome;
    return outcome;
}

// ---- Store -----------------------------------------------------------------

QString Library::dir() {
    static const QString folder = [] {
        QString path = Places::applicationSupport();
        LibraryFiles::createFolder(path);
        return path;
    }();
    return folder;
}

namespace {

// What reading a library file and its journal found.
struct EntriesRead {
    enum class Outcome { noData, read, undecodable };
    Outcome outcome = Outcome::noData;
    Library::Entries entries;
    qsizetype libraryBytes = 0;
    qsizetype journalBytes = 0; // complete lines
    qsizetype journalLines = 0;
};

// Each entry's object as the entries file has it begin: the reader cuts the
// file before such objects to read its pieces on several threads.
constexpr std::string_view entryStart = R"({"id":")";

// A large library is read in pieces of at least half a megabyte, one per
// processor up to eight: reading it is most of what a start waits for.
std::size_t readingThreads(std::size_t bytes) {
    constexpr std::size_t smallestPiece = 512 * 1024;
    const std::size_t processors = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return std::clamp<std::size_t>(bytes / smallestPiece, 1, processors);
}

EntriesRead readEntries(const QString& file, const QString& journalFile) {
    EntriesRead read;
    if (const auto data = LibraryFiles::read(file, json::TapeDocument::padding)) {
        read.libraryBytes = data->size();
        try {
            // The file grows with the library: read through the tape, not a
            // tree, and each entry straight into its place, never all of
            // them in a list first.
            RepeatedTexts repeated;
            const std::string_view text(data->constData(), std::size_t(data->size()));
            json::decodeLargeEachInPieces<LibraryEntry>(
                text, entryStart, readingThreads(text.size()),
                [&](std::size_t count) {
                    read.entries.clear();
                    repeated = RepeatedTexts();
                    read.entries.reserve(static_cast<qsizetype>(count));
                },
                [&](LibraryEntry&& entry) {
                    if (read.entries.contains(entry.id)) // the first of two equal ids wins
                        return;
                    repeated.shareIn(entry);
                    QString id = entry.id;
                    read.entries.emplace(std::move(id), std::move(entry));
                },
                data->capacity() - data->size() >= qsizetype(json::TapeDocument::padding));
            read.outcome = EntriesRead::Outcome::read;
        } catch (const std::exception&) {
            // The journal belongs to the file it was written on: not
            // replayed onto nothing.
            return {EntriesRead::Outcome::undecodable, {}, read.libraryBytes, 0, 0};
        }
    }
    if (const auto journal = LibraryFiles::read(journalFile)) {
        LibraryJournal::Contents contents = LibraryJournal::parse(*journal);
        read.journalBytes = contents.goodBytes;
        read.journalLines = qsizetype(contents.ops.size());
        if (contents.unreadable > 0)
            Log::error(QStringLiteral("library: %1 lines of the journal could not be read")
                           .arg(contents.unreadable));
        if (!contents.ops.empty()) {
            LibraryJournal::replayOnto(read.entries,
                                       LibraryJournal::Replay(std::move(contents.ops)));
            read.outcome = EntriesRead::Outcome::read;
        }
    }
    return read;
}

} // namespace

class Library::EarlyRead {
public:
    explicit EarlyRead(QString file, QString journal)
        : file_(std::move(file)), result_(std::async(std::launch::async,
                                                     [file = file_, journal = std::move(journal)] {
                                                         return readEntries(file, journal);
                                                     })) {}
    // Waits for the read to end (a process that ends first waits for it in
    // the destructor, so the thread never outlives what it uses).
    EntriesRead take() { return result_.get(); }
    const QString& file() const { return file_; }

private:
    const QString file_;
    std::future<EntriesRead> result_;
};

std::shared_ptr<Library::EarlyRead> Library::readEarly(const QString& folder) {
    return std::make_shared<EarlyRead>(folder + QLatin1Char('/') + libraryFileName,
                                       folder + QLatin1Char('/') + journalFileName);
}

Library::Library(QObject* parent) : Library(dir(), Clock::system(), parent) {}

Library::Library(QString folder, Clock& clock, QObject* parent, std::shared_ptr<EarlyRead> early)
    : QObject(parent), folder_(std::move(folder)), clock_(clock),
      cues_(folder_ + QStringLiteral("/captions")),
      writerState_(std::make_shared<WriterState>(folder_, libraryFile(), journalFile(),
                                                 collectionsFile())),
      writes_(std::make_unique<WriteQueue>("orvane.library")) {
    LibraryFiles::createFolder(folder_);
    // What a crash left half-named beside the files (before any write).
    for (const QString& file : {libraryFile(), collectionsFile()})
        LibraryFiles::removeLeftovers(file);
    load(std::move(early));
}

Library::~Library() {
    // At quit the journal goes into the library file, so that the file
    // alone is the whole library for whoever reads it next. Changes kept in
    // memory only (persist false) stay unwritten, as they always did.
    foldDue_ = true;
    waitForWrites();
    if (saveFailure_)
        Log::error(QStringLiteral("library: quitting with changes that could not be saved: ") +
                   *saveFailure_);
}

QString Library::libraryFile() const {
    return folder_ + QLatin1Char('/') + libraryFileName;
}

QString Library::journalFile() const {
    return folder_ + QLatin1Char('/') + journalFileName;
}

QString Library::collectionsFile() const {
    return folder_ + QLatin1Char('/') + collectionsFileName;
}

void Library::load(std::shared_ptr<EarlyRead> early) {
    // A file that cannot be loaded is kept under a name stamped with this
    // moment, so that the two files of one start stay recognisable as a pair.
    const Date loadedAt = Date::now();
    const bool entriesLoaded = loadEntries(loadedAt, std::move(early));
    loadedIntact_ = entriesLoaded;
    Organization org = loadOrganization(loadedAt);
    const bool hasWatchLater =
        std::any_of(org.collections.begin(), org.collections.end(),
                    [](const VideoCollection& c) { return c.id == watchLaterID(); });
    if (!hasWatchLater)
        org.collections.insert(org.collections.begin(), VideoCollection::watchLater());
    if (entriesLoaded) {
        const auto unknown = [this](const QString& id) {
            return !entries_.contains(id);
        };
        for (VideoCollection& collection : org.collections)
            collection.videos.removeIf(unknown);
        org.upNext.removeIf(unknown);
    } else {
        // Without the entries there is nothing to check the organisation
        // against: the memberships stay as stored (in memory and in what is
        // written next), and the stored record goes aside with the entries
        // file, so that good entries put back find their collections.
        writerState_->collections.keepAsideBeforeWriting(loadedAt);
    }
    setOrg(std::move(org));
    keepUnreadableAside();
}

void Library::keepUnreadableAside() {
    // Part of loading, before any write is queued: a rename per file that
    // failed, so that the message can name where the data went.
    for (SavedFile* file : {&writerState_->entries.library(), &writerState_->collections}) {
        if (!file->keepsAside())
            continue;
        const QFileInfo original(file->path());
        const std::optional<QString> kept = file->keepAside();
        if (!keptAside_)
            keptAside_ = KeptAside{kept ? QFileInfo(*kept).fileName() : original.fileName(),
                                   original.absolutePath()};
    }
}

QString Library::keptAsideMessage(const KeptAside& kept) {
    return QStringLiteral("Your library file couldn't be read. It was kept as %1 in %2.")
        .arg(kept.name, kept.folder);
}

bool Library::loadEntries(Date loadedAt, std::shared_ptr<EarlyRead> early) {
    EntriesRead read = early && early->file() == libraryFile()
                           ? early->take()
                           : readEntries(libraryFile(), journalFile());
    switch (read.outcome) {
    case EntriesRead::Outcome::read:
        entries_ = std::move(read.entries);
        writerState_->entries.loaded(read.journalBytes, read.libraryBytes);
        // A journal already past its bound (a long run that ended without
        // its fold) is folded with the first write.
        if (read.journalBytes > writerState_->entries.foldBound())
            foldDue_ = true;
        return true;
    case EntriesRead::Outcome::noData:
        if (!LibraryFiles::existsOrIsLink(libraryFile()))
            return true; // a first start: nothing is missing
        break;
    case EntriesRead::Outcome::undecodable:
        break;
    }
    writerState_->entries.library().keepAsideBeforeWriting(loadedAt);
    // Its changes go with it: they mean nothing to an empty library.
    LibraryFiles::keepAside(journalFile(), loadedAt);
    return false;
}

Organization Library::loadOrganization(Date loadedAt) {
    const auto data = LibraryFiles::read(collectionsFile());
    if (!data) {
        if (LibraryFiles::existsOrIsLink(collectionsFile()))
            writerState_->collections.keepAsideBeforeWriting(loadedAt);
        return Organization{};
    }
    try {
        return json::decode<Organization>(*data);
    } catch (const std::exception&) {
        writerState_->collections.keepAsideBeforeWriting(loadedAt);
        return Organization{};
    }
}

void Library::setEntries(Entries entries) {
    if (entries == entries_)
        return;
    entries_ = std::move(entries);
    // A new table: the next write replaces the file with it.
    wholeTable_ = true;
    changedSince_.clear();
    entriesDidChange();
}

std::optional<LibraryEntry> Library::entry(const QString& id) const {
    const auto it = entries_.constFind(id);
    if (it == entries_.cend())
        return std::nullopt;
    return *it;
}

void Library::setOrg(Organization org) {
    if (sameOrganization(org, org_))
        return;
    org_ = std::move(org);
    emit orgChanged();
}

void Library::changeOrg(const std::function<void(Organization&)>& change) {
    Organization next = org_;
    change(next);
    setOrg(std::move(next));
}

void Library::save() {
    if (!libraryDue_ && !orgDue_)
        orgFirst_ = false;
    libraryDue_ = true;
    scheduleHandoff();
}

void Library::saveOrg() {
    if (!libraryDue_ && !orgDue_)
        orgFirst_ = true;
    orgDue_ = true;
    scheduleHandoff();
}

void Library::scheduleHandoff() {
    // A burst of changes in one pass of the event loop is one handoff; while
    // a write is in flight they wait here, and the next write takes the
    // newest state when it starts.
    if (batchDepth_ > 0 || writing_ || handoffPosted_)
        return;
    handoffPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            handoffPosted_ = false;
            handOff();
        },
        Qt::QueuedConnection);
}

void Library::noteChange(const QString& id) {
    if (wholeTable_ || changedSince_.contains(id))
        return;
    const auto it = entries_.constFind(id);
    changedSince_.insert(id, it == entries_.cend() ? std::nullopt
                                                   : std::optional<LibraryEntry>(*it));
}

void Library::handOff() {
    if (writing_ || (!libraryDue_ && !orgDue_ && !foldDue_))
        return;
    Handoff work;
    if (libraryDue_) {
        if (wholeTable_) {
            work.whole = entries_;
        } else {
            work.deltas.reserve(std::size_t(changedSince_.size()));
            for (auto it = changedSince_.cbegin(); it != changedSince_.cend(); ++it) {
                const auto now = entries_.constFind(it.key());
                work.deltas.push_back(
                    {it.key(), *it,
                     now == entries_.cend() ? std::nullopt : std::optional<LibraryEntry>(*now)});
            }
        }
        changedSince_.clear();
        wholeTable_ = false;
        libraryDue_ = false;
    }
    if (orgDue_) {
        work.org = org_;
        orgDue_ = false;
    }
    work.orgFirst = orgFirst_;
    work.fold = foldDue_;
    foldDue_ = false;
    writing_ = true;
    const quint64 sequence = ++handoffs_;
    writes_->post([this, sequence, state = writerState_, work = std::move(work)]() mutable {
        const Outcome outcome = state->write(std::move(work));
        // Queued to the window's thread; gone with the store if it is gone.
        QMetaObject::invokeMethod(
            this, [this, sequence, outcome] { written(sequence, outcome); },
            Qt::QueuedConnection);
    });
}

void Library::written(quint64 sequence, const Outcome& outcome) {
    if (!writing_ || sequence != handoffs_)
        return; // already taken by a wait for the queue
    writing_ = false;
    if (outcome.needsWhole) {
        // The files were removed or replaced behind the store's back: the
        // table in memory is written whole, once.
        wholeTable_ = true;
        changedSince_.clear();
        libraryDue_ = true;
    }
    const std::optional<QString>& failure = outcome.failure;
    if (failure) {
        // Shown once: a failure that goes on is not news at every change.
        const bool first = !saveFailure_;
        saveFailure_ = failure;
        if (first)
            emit saveFailed(saveFailedMessage(*failure));
    } else if (saveFailure_) {
        saveFailure_.reset();
        emit savedAgain();
    }
    // Changes made while the write was in flight go out now, newest state.
    handOff();
}

QString Library::saveFailedMessage(const QString& reason) {
    return QStringLiteral("Your library couldn't be saved: %1. Changes are kept until it can be.")
        .arg(reason);
}

void Library::beginBatch() {
    ++batchDepth_;
}

void Library::endBatch() {
    if (--batchDepth_ > 0)
        return;
    if (batchEntriesChanged_) {
        batchEntriesChanged_ = false;
        emit entriesChanged();
    }
    if (batchOrganize_) {
        batchOrganize_ = false;
        callOrganizeHook();
    }
    if (libraryDue_ || orgDue_)
        scheduleHandoff();
}

void Library::entriesDidChange() {
    if (batchDepth_ > 0)
        batchEntriesChanged_ = true;
    else
        emit entriesChanged();
}

void Library::saveOrganize() {
    saveOrg();
    callOrganizeHook();
}

void Library::callOrganizeHook() {
    if (batchDepth_ > 0) {
        batchOrganize_ = true;
        return;
    }
    // A copy: the hook may replace itself while it runs.
    if (const std::function<void()> hook = onOrganize_)
        hook();
}

std::optional<Organization> Library::roundTrip() {
    waitForWrites();
    const auto data = LibraryFiles::read(collectionsFile());
    if (!data)
        return std::nullopt;
    try {
        return json::decode<Organization>(*data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void Library::waitForWholeFile() {
    foldDue_ = true;
    waitForWrites();
}

void Library::waitForWrites() {
    while (true) {
        handOff();
        if (!writing_)
            return;
        writes_->drain();
        Outcome outcome;
        {
            const std::lock_guard guard(writerState_->outcomeLock);
            outcome = writerState_->lastOutcome;
        }
        written(handoffs_, outcome);
    }
}

void Library::storeCues(const QString& id, const QString& track,
                        const std::vector<CaptionCue>& cues) {
    cues_.store(id, track, cues);
}

std::optional<std::vector<CaptionCue>> Library::cachedCues(const QString& id,
                                                           const QString& track) const {
    return cues_.cached(id, track);
}

// ---- Entries ---------------------------------------------------------------

bool Library::store(const QString& id, LibraryEntry entry) {
    // Compare before touching the hash: a non-const lookup would copy it
    // while a save still holds its snapshot.
    const auto existing = entries_.constFind(id);
    if (existing != entries_.cend() && *existing == entry)
        return false;
    noteChange(id);
    entries_.insert(id, std::move(entry));
    emit entryChanged(id);
    return true;
}

void Library::update(const QString& id, bool persist, const Change& change) {
    const auto it = entries_.constFind(id);
    if (it == entries_.cend())
        return;
    LibraryEntry copy = *it;
    const bool wasFinished = copy.finished;
    change(copy);
    copy.id = id; // the key and the id never part
    const bool isFinished = copy.finished;
    if (isFinished && !wasFinished)
        copy.finishedAt = clock_.now();
    if (store(id, std::move(copy)))
        entriesDidChange();
    if (persist)
        save();
    if (isFinished != wasFinished)
        callOrganizeHook();
}

void Library::upsert(LibraryEntry entry) {
    const QString id = entry.id;
    if (store(id, std::move(entry)))
        entriesDidChange();
    save();
}

void Library::add(const VideoMeta& meta, std::optional<StreamRef> stream,
                  std::optional<std::vector<CaptionTrack>> captions) {
    const auto it = entries_.constFind(meta.id);
    if (it == entries_.cend()) {
        const Date now = clock_.now();
        LibraryEntry entry = LibraryEntry::create(meta.id, meta, now);
        entry.stream = std::move(stream);
        entry.captions = std::move(captions);
        entry.added = now;
        entry.unstarted = true;
        if (store(meta.id, std::move(entry)))
            entriesDidChange();
        save();
        return;
    }
    LibraryEntry entry = *it;
    if (stream)
        entry.stream = std::move(stream);
    if (captions)
        entry.captions = std::move(captions);
    if (entry.meta.chapters.empty() && !meta.chapters.empty())
        entry.meta = meta;
    if (!entry.meta.page && meta.page)
        entry.meta.page = meta.page;
    if (store(meta.id, std::move(entry)))
        entriesDidChange();
    save();
}

void Library::remove(const QStringList& ids) {
    const QSet<QString> gone = asSet(ids);
    bool removedAny = false;
    for (const QString& id : gone) {
        const auto it = entries_.constFind(id);
        if (it == entries_.cend())
            continue;
        if (it->download) {
            const QString path = it->download->path;
            DownloadFiles::discardRecorded(path, id);
        }
        noteChange(id);
        entries_.remove(id);
        removedAny = true;
        emit entryChanged(id);
    }
    if (removedAny)
        entriesDidChange();
    changeOrg([&gone](Organization& org) {
        const auto isGone = [&gone](const QString& id) {
            return gone.contains(id);
        };
        for (VideoCollection& collection : org.collections)
            collection.videos.removeIf(isGone);
        org.upNext.removeIf(isGone);
        org.requested.removeIf(isGone);
    });
    save();
    saveOrganize();
}

std::vector<LibraryEntry> Library::all() const {
    return listed(entries_, LibraryList::all);
}

std::vector<LibraryEntry> Library::recentlyAdded() const {
    return listed(entries_, LibraryList::recentlyAdded);
}

std::vector<LibraryEntry> Library::continueWatching() const {
    return listed(entries_, LibraryList::continueWatching);
}

std::vector<LibraryEntry> Library::finished() const {
    return listed(entries_, LibraryList::finished);
}

std::vector<LibraryEntry> Library::downloaded() const {
    return listed(entries_, LibraryList::downloaded);
}

// ---- Collections -------------------------------------------------------------

VideoCollection Library::watchLater() const {
    return collection(watchLaterID()).value_or(VideoCollection::watchLater());
}

std::vector<VideoCollection> Library::userCollections() const {
    std::vector<VideoCollection> out;
    for (const VideoCollection& collection : org_.collections)
        if (collection.id != watchLaterID())
            out.push_back(collection);
    return out;
}

std::optional<VideoCollection> Library::collection(const QUuid& id) const {
    for (const VideoCollection& collection : org_.collections)
        if (collection.id == id)
            return collection;
    return std::nullopt;
}

std::vector<VideoCollection> Library::collectionsContaining(const QString& videoID) const {
    std::vector<VideoCollection> out;
    for (const VideoCollection& collection : org_.collections)
        if (collection.videos.contains(videoID))
            out.push_back(collection);
    return out;
}

bool Library::isSaved(const QString& videoID) const {
    return std::any_of(org_.collections.begin(), org_.collections.end(),
                       [&](const VideoCollection& c) { return c.videos.contains(videoID); });
}

QUuid Library::createCollection(const QString& name) {
    const QString trimmed = name.trimmed();
    // A blank name never matches: every blank call makes a new collection.
    if (!trimmed.isEmpty()) {
        const QCollator collator = nameCollator();
        for (const VideoCollection& collection : org_.collections)
            if (collator.compare(collection.name, trimmed) == 0)
                return collection.id;
    }
    const QUuid id = QUuid::createUuid();
    changeOrg([&](Organization& org) {
        org.collections.push_back(VideoCollection{
            .id = id,
            .name = trimmed.isEmpty() ? untitledCollection : trimmed,
            .videos = {},
            .downloadAll = false,
        });
    });
    saveOrganize();
    return id;
}

void Library::rename(const QUuid& id, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || id == watchLaterID())
        return;
    changeOrg([&](Organization& org) {
        if (VideoCollection* collection = firstCollection(org, id))
            collection->name = trimmed;
    });
    saveOrganize();
}

void Library::deleteCollection(const QUuid& id) {
    if (id == watchLaterID())
        return;
    changeOrg([&](Organization& org) {
        std::erase_if(org.collections, [&](const VideoCollection& c) { return c.id == id; });
    });
    saveOrganize();
}

void Library::addToCollection(const QStringList& ids, const QUuid& collectionID) {
    changeOrg([&](Organization& org) {
        VideoCollection* target = firstCollection(org, collectionID);
        if (target == nullptr)
            return;
        // A repeated id is added once.
        QSet<QString> present = asSet(target->videos);
        QStringList block;
        for (const QString& id : ids)
            if (!present.contains(id) && hasEntry(id)) {
                present.insert(id);
                block.append(id);
            }
        target->videos = block + target->videos;
    });
    saveOrganize();
}

void Library::removeFromCollection(const QStringList& ids, const QUuid& collectionID) {
    const QSet<QString> gone = asSet(ids);
    changeOrg([&](Organization& org) {
        if (VideoCollection* target = firstCollection(org, collectionID))
            target->videos.removeIf([&](const QString& id) { return gone.contains(id); });
    });
    saveOrganize();
}

void Library::toggle(const QString& videoID, const QUuid& collectionID) {
    const auto found = collection(collectionID);
    if (found && found->videos.contains(videoID))
        removeFromCollection(QStringList{videoID}, collectionID);
    else
        addToCollection(QStringList{videoID}, collectionID);
}

void Library::setDownloadAll(const QUuid& id, bool downloadAll) {
    changeOrg([&](Organization& org) {
        if (VideoCollection* collection = firstCollection(org, id))
            collection->downloadAll = downloadAll;
    });
    saveOrganize();
}

void Library::moveCollections(const QSet<int>& from, int to) {
    changeOrg([&](Organization& org) {
        std::vector<VideoCollection> watchLaterPart;
        std::vector<VideoCollection> userPart;
        for (VideoCollection& collection : org.collections)
            (collection.id == watchLaterID() ? watchLaterPart : userPart)
                .push_back(std::move(collection));
        std::vector<VideoCollection> moved = movingRows(userPart, from, to);
        watchLaterPart.insert(watchLaterPart.end(), std::make_move_iterator(moved.begin()),
                              std::make_move_iterator(moved.end()));
        org.collections = std::move(watchLaterPart);
    });
    saveOrganize();
}

// ---- Up Next -----------------------------------------------------------------

void Library::playNext(const QStringList& ids) {
    const QSet<QString> given = asSet(ids);
    changeOrg([&](Organization& org) {
        org.upNext.removeIf([&](const QString& id) { return given.contains(id); });
        QStringList block;
        for (const QString& id : ids)
            if (hasEntry(id))
                block.append(id);
        org.upNext = block + org.upNext;
    });
    saveOrganize();
}

void Library::addToEnd(const QStringList& ids) {
    const QSet<QString> given = asSet(ids);
    changeOrg([&](Organization& org) {
        org.upNext.removeIf([&](const QString& id) { return given.contains(id); });
        for (const QString& id : ids)
            if (hasEntry(id))
                org.upNext.append(id);
    });
    saveOrganize();
}

void Library::removeFromUpNext(const QStringList& ids) {
    const QSet<QString> gone = asSet(ids);
    const auto isGone = [&gone](const QString& id) {
        return gone.contains(id);
    };
    if (std::none_of(org_.upNext.begin(), org_.upNext.end(), isGone))
        return;
    changeOrg([&](Organization& org) { org.upNext.removeIf(isGone); });
    saveOrganize();
}

void Library::moveUpNext(const QSet<int>& from, int to) {
    changeOrg([&](Organization& org) { org.upNext = movingRows(org.upNext, from, to); });
    saveOrganize();
}

void Library::clearUpNext() {
    changeOrg([](Organization& org) { org.upNext.clear(); });
    saveOrganize();
}

void Library::shuffleUpNext() {
    changeOrg([](Organization& org) {
        std::shuffle(org.upNext.begin(), org.upNext.end(), *QRandomGenerator::global());
    });
    saveOrganize();
}

// ---- Download requests and declines --------------------------------------------

void Library::request(const QString& id) {
    request(QStringList{id});
}

void Library::request(const QStringList& ids) {
    // Sets, not list searches: Download All asks for every video at once.
    changeOrg([&](Organization& org) {
        QSet<QString> requested = asSet(org.requested);
        for (const QString& id : ids) {
            if (requested.contains(id))
                continue;
            requested.insert(id);
            org.requested.append(id);
        }
        const QSet<QString> asked = asSet(ids);
        org.declined.removeIf([&asked](const QString& id) { return asked.contains(id); });
    });
    saveOrganize();
}

void Library::decline(const QString& id) {
    changeOrg([&](Organization& org) {
        org.requested.removeAll(id);
        if (!org.declined.contains(id))
            org.declined.append(id);
    });
    saveOrganize();
}

QSet<QString> Library::declined() const {
    return asSet(org_.declined);
}

void Library::fulfilled(const QString& id) {
    if (!org_.requested.contains(id))
        return;
    changeOrg([&](Organization& org) { org.requested.removeAll(id); });
    saveOrganize();
}

QString Library::source(const QString& id) const {
    const auto it = entries_.constFind(id);
    if (it == entries_.cend())
        return VideoKey::source(id, std::nullopt);
    return VideoKey::source(it->meta.id, it->meta.page);
}

// ---- Followed channels -----------------------------------------------------------

QString Library::channelKey(const QString& link) {
    static const QRegularExpression siteOrigin(
        QStringLiteral("^https?://(?:m\\.|www\\.)?") +
        QRegularExpression::escape(QString(VideoSite::mainDomain)));
    static const QRegularExpression tabOrSlash(
        QStringLiteral("/(?:videos|streams|featured|shorts)?/?$"));
    static const QString canonicalOrigin = QStringLiteral("https://www.") + VideoSite::mainDomain;

    QString key = link.trimmed();
    if (!key.contains(QStringLiteral("://")))
        key.prepend(QStringLiteral("https://"));
    if (const auto origin = siteOrigin.match(key); origin.hasMatch())
        key.replace(0, origin.capturedLength(), canonicalOrigin);
    if (const auto tail = tabOrSlash.match(key); tail.hasMatch())
        key.truncate(tail.capturedStart());
    return key;
}

std::optional<FollowedChannel> Library::channel(const QString& key) const {
    if (!org_.channels)
        return std::nullopt;
    for (const FollowedChannel& channel : *org_.channels)
        if (channel.id == key)
            return channel;
    return std::nullopt;
}

bool Library::isFollowing(const std::optional<QString>& link) const {
    return link && channel(channelKey(*link)).has_value();
}

void Library::follow(const QString& link, const QString& name) {
    const QString key = channelKey(link);
    if (channel(key))
        return;
    changeOrg([&](Organization& org) {
        std::vector<FollowedChannel> channels =
            org.channels.value_or(std::vector<FollowedChannel>{});
        channels.push_back(FollowedChannel{
            .id = key, .name = name, .videos = {}, .seen = {}, .checked = std::nullopt});
        const QCollator collator = nameCollator();
        std::stable_sort(channels.begin(), channels.end(),
                         [&](const FollowedChannel& a, const FollowedChannel& b) {
                             return collator.compare(a.name, b.name) < 0;
                         });
        org.channels = std::move(channels);
    });
    saveOrg();
}

void Library::unfollow(const QString& key) {
    changeOrg([&](Organization& org) {
        std::vector<FollowedChannel> channels =
            org.channels.value_or(std::vector<FollowedChannel>{});
        std::erase_if(channels, [&](const FollowedChannel& c) { return c.id == key; });
        org.channels = std::move(channels);
    });
    saveOrg();
}

void Library::setFeed(const QString& key, const std::vector<FeedVideo>& videos,
                      const std::optional<QString>& name) {
    if (!channel(key))
        return;
    const Date now = clock_.now();
    changeOrg([&](Organization& org) {
        FollowedChannel& channel = *firstChannel(org, key);
        const QStringList listedIds = idsOf(videos);
        // The first listing of a new channel counts as seen: it starts with
        // nothing new.
        if (!channel.checked)
            channel.seen = listedIds;
        channel.videos = videos;
        if (name && !name->isEmpty())
            channel.name = *name;
        channel.checked = now;
        const QSet<QString> listed = asSet(listedIds);
        const qsizetype recentFrom = std::max<qsizetype>(0, channel.seen.size() - seenIdsKept);
        QStringList kept;
        QSet<QString> taken;
        for (qsizetype i = 0; i < channel.seen.size(); ++i) {
            const QString& id = channel.seen[i];
            if ((i >= recentFrom || listed.contains(id)) && !taken.contains(id)) {
                taken.insert(id);
                kept.append(id);
            }
        }
        channel.seen = kept;
    });
    saveOrg();
}

void Library::markSeen(const QString& key) {
    const auto found = channel(key);
    if (!found)
        return;
    const QSet<QString> seen = asSet(found->seen);
    const bool allSeen = std::all_of(found->videos.begin(), found->videos.end(),
                                     [&](const FeedVideo& v) { return seen.contains(v.id); });
    if (allSeen)
        return;
    changeOrg([&](Organization& org) {
        FollowedChannel& channel = *firstChannel(org, key);
        channel.seen = withoutDuplicates(channel.seen + idsOf(channel.videos));
    });
    saveOrg();
}

std::vector<FeedVideo> Library::newVideos(const FollowedChannel& channel) const {
    const QSet<QString> seen = asSet(channel.seen);
    std::vector<FeedVideo> out;
    for (const FeedVideo& video : channel.videos)
        if (!seen.contains(video.id) && !hasEntry(video.id))
            out.push_back(video);
    return out;
}

} // namespace orvane
