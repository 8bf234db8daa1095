// The engine's creation, local state, poll loop and the order of one poll,
// the queries of the views, the wish list, the clean-up and the queue.
#include "Sync/Sync.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Library/LibraryFiles.h"
#include "Library/Log.h"
#include "OrvaneSync/SyncCodecs.h"
#include "OrvaneSync/SyncIO.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Platform/CloudPublisher/CloudPublisher.h"
#include "Platform/Defaults/Defaults.h"
#include "Resolver/Engine.h"
#include "Sync/SyncScan.h"
#include "Sync/SyncTimes.h"
#include "Sync/VideosArea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <limits>

namespace orvane {

using sync::SyncIO;

namespace {

// Rules read from the local state: each missing key takes its default.
struct LenientRulesCodec {
    static sync::SyncRules decode(const json::Parsed& value, const std::string& path) {
        const json::ObjectReader reader(value, path);
        sync::SyncRules rules;
        rules.upNextCount = reader.value<std::int64_t>("upNextCount", rules.upNextCount);
        rules.collections =
            reader.value<std::vector<std::string>>("collections", rules.collections);
        rules.removeFinished = reader.value<bool>("removeFinished", rules.removeFinished);
        rules.limitGB = reader.value<double>("limitGB", rules.limitGB);
        rules.acceptLinks = reader.value<bool>("acceptLinks", rules.acceptLinks);
        return rules;
    }
    static json::Value encode(const sync::SyncRules& rules) { return json::encode(rules); }
    static bool writable(const sync::SyncRules&) { return true; }
};

// A sum that stops at the ends of the range instead of wrapping. Two numbers overflow only when
// they have the same sign, so the sign of b tells which end was passed: the maximum plus 1 stays
// the maximum, and a total compared with the limit never turns negative by overflow.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Cuts the fraction off rather than rounding, so 4.9 gives "4". The clamp comes before the cast
// because converting a double outside the range of long long is undefined behaviour.
QString wholeGB(double gigabytes) {
    if (!std::isfinite(gigabytes))
        return QStringLiteral("0");
    const double whole = std::trunc(std::clamp(gigabytes, -9e15, 9e15));
    return QString::number(static_cast<long long>(whole));
}

// The key of a sync folder in the state file: its path without the
// trailing separator; none for no folder.
QString folderKey(const sync::SyncFolder& folder) {
    if (folder.isNone())
        return QString();
    QString key = QString::fromStdString(folder.root().lexically_normal().string());
    // "/a/b/" becomes "/a/b", so both spellings find the same state. The size test keeps the root
    // "/" from shrinking to an empty key, which stands for no folder.
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

// The state file as one folder's state alone, as earlier versions wrote it.
bool isSingleState(const json::Value& all) {
    // A file holding several folders has folder paths at its top level, so one of these field
    // names there marks the single form. An empty object counts as the keyed form with no folder
    // in it.
    for (const char* key : {"rules", "manual", "reasons", "declined", "requests"})
        if (all.contains(key))
            return true;
    return false;
}

constexpr qsizetype maxSavedIDs = 10000;
constexpr int maxIDBytes = 200;

// The length is measured in UTF-8 bytes, not characters: an id of 150 two-byte characters is 300
// bytes and is refused.
bool isVideoID(const QString& id) {
    const std::string text = id.toStdString();
    return sync::isPlainName(text) && text.size() <= maxIDBytes;
}

// Keeps the order and the first of any duplicates. The cap counts the ids kept, so bad or repeated
// ones do not use up room.
QStringList videoIDs(const QStringList& ids) {
    QStringList kept;
    for (const QString& id : ids) {
        if (kept.size() >= maxSavedIDs)
            break;
        if (isVideoID(id) && !kept.contains(id))
            kept.append(id);
    }
    return kept;
}

// The first eight characters of a UUID without braces are hex digits, before its first hyphen, so
// the result looks like "mac-1a2b3c4d".
QString makeDeviceID() {
    return QStringLiteral("mac-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

} // namespace

// ---- Saved --------------------------------------------------------------------

Sync::Saved Sync::Saved::fromJson(const json::ObjectReader& reader) {
    // Each missing key leaves its field at the default. Nothing is bounded here; state that came
    // from the shared folder goes through clamped() as well.
    Saved saved;
    saved.rules = reader.value<sync::SyncRules, LenientRulesCodec>("rules", saved.rules);
    saved.manual = reader.value<QStringList>("manual", {});
    saved.reasons = reader.value<std::map<QString, QString>>("reasons", {});
    saved.declined = reader.value<QStringList>("declined", {});
    saved.requests = reader.value<std::map<QString, QStringList>>("requests", {});
    return saved;
}

void Sync::Saved::toJson(json::ObjectWriter& writer) const {
    writer.set("rules", rules);
    writer.set("manual", manual);
    writer.set("reasons", reasons);
    writer.set("declined", declined);
    writer.set("requests", requests);
}

// Bounds a state that others could have written. The rules are passed as both the asked and the
// current ones, which leaves acceptLinks as it was and sends a limit that is not finite to the
// default.
Sync::Saved Sync::Saved::clamped() const {
    Saved safe;
    safe.rules = safeRules(rules, rules);
    safe.manual = videoIDs(manual);
    safe.declined = videoIDs(declined);
    // Must follow the filtering of manual: a reason is kept only where its id survived there.
    for (const auto& [id, reason] : reasons)
        if (safe.manual.contains(id))
            safe.reasons[id] = QString::fromStdString(
                cappedText(reason.toStdString(), SyncScan::maxTitleCharacters));
    // The keys are rewritten in the parsed UUID's own text. The cap counts the entries kept, so
    // keys that do not parse take no place.
    for (const auto& [key, ids] : requests) {
        const auto id = sync::Uuid::parse(key.toStdString());
        if (id && safe.requests.size() < static_cast<std::size_t>(requestsPerPoll))
            safe.requests[QString::fromStdString(id->text())] = videoIDs(ids).mid(0, listLimit);
    }
    return safe;
}

// Brings asked rules into range, with the current ones as the reference. An up-next count of 25
// becomes 10 and -3 becomes 0. Links can be switched off this way but not on: asked true with
// current false stays false. Collection ids that do not parse or that repeat are dropped.
sync::SyncRules Sync::safeRules(const sync::SyncRules& asked, const sync::SyncRules& current) {
    sync::SyncRules rules = asked;
    rules.acceptLinks = current.acceptLinks && asked.acceptLinks;
    rules.upNextCount = std::clamp<std::int64_t>(asked.upNextCount, 0, 10);
    rules.limitGB =
        std::isfinite(asked.limitGB) ? std::clamp(asked.limitGB, -9e9, 9e9) : current.limitGB;
    // The current limit may itself not be finite, as when clamped() passes the same rules twice,
    // so a second fallback is needed.
    if (!std::isfinite(rules.limitGB))
        rules.limitGB = sync::SyncRules().limitGB;
    rules.collections.clear();
    for (const std::string& text : asked.collections) {
        const auto id = sync::Uuid::parse(text);
        if (id && std::find(rules.collections.begin(), rules.collections.end(), id->text()) ==
                      rules.collections.end())
            rules.collections.push_back(id->text());
    }
    return rules;
}

// ---- Creation -------------------------------------------------------------------

Sync::Sync(Library& library, Downloads& downloads, sync::SyncFolder folder, SyncSetup setup,
           QObject* parent)
    : QObject(parent), library_(library), downloads_(downloads), folder_(std::move(folder)),
      clock_(setup.clock ? *setup.clock : Clock::system()),
      defaults_(setup.defaults ? *setup.defaults : Defaults::standard()),
      engine_(setup.engine ? *setup.engine : Engine::shared()),
      publisher_(setup.publisher ? *setup.publisher : CloudPublisher::shared()),
      isPlaying_([](const QString&) { return false; }) {
    // The id must stay the same from one start to the next, as apply() uses it to tell this
    // device's own record from the others. A stored one that is blank or not a plain name is
    // replaced, and the new one stored at once.
    const auto stored = defaults_.lookup<QString>(QString::fromLatin1(deviceIDKey));
    if (stored.hasValue() && sync::isPlainName(stored.value->toStdString()) &&
        !stored.value->trimmed().isEmpty()) {
        deviceID_ = *stored.value;
    } else {
        deviceID_ = makeDeviceID();
        defaults_.set(QString::fromLatin1(deviceIDKey), deviceID_);
    }
    deviceName_ = SyncTimes::plainName(QSysInfo::machineHostName());
    if (deviceName_.trimmed().isEmpty())
        deviceName_ = QStringLiteral("Mac");
    // Never in the shared folder: a peer could plant a link there, or edit
    // the state while the application is not running.
    savedPath_ = library_.folder() + QStringLiteral("/sync.json");
    savedKey_ = folderKey(folder_);
    // The clean-up deletes copies that nothing wants. A library that did not load properly could
    // make the wish list look empty, so this flag holds all such deletion back.
    intact_ = library_.loadedIntact();
    // One thread makes the folder jobs run one after another in the order they were queued. The
    // saves of persist() and the barrier in folderDone() depend on that.
    folderWorker_.setMaxThreadCount(1);
    folderWorker_.setExpiryTimeout(30000);
    // Comes last because it reads savedPath_ and savedKey_ and may clear intact_.
    loadSaved();
}

// Folder jobs hold a plain pointer to this object, so they have to end before it goes. The stop is
// requested before the wait, so that a job heeding it need not run its full course first.
Sync::~Sync() {
    sendStop_.request_stop();
    folderWorker_.waitForDone();
}

// Leaves one of three results: the state of the current folder in saved_, migrate_ set when there
// is none for it yet, or intact_ cleared when the file exists but cannot be used.
void Sync::loadSaved() {
    QFile file(savedPath_);
    if (!file.exists()) {
        migrate_ = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Without this the empty state would pass for a real one, and the clean-up would take
        // every copy for unwanted.
        intact_ = false;
        Log::error(QStringLiteral("iCloud: the sync state could not be read"));
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    try {
        const json::Value all = json::parseInOrder(data);
        if (!all.is_object())
            throw json::DecodeError("", "not an object");
        if (isSingleState(all)) {
            // An earlier version's file: the state of the one folder it had.
            saved_ = json::decode<Saved>(all);
            return;
        }
        bool found = false;
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (QString::fromStdString(it.key()) == savedKey_) {
                saved_ = json::decode<Saved>(it.value());
                found = true;
            } else {
                // The states of other folders are carried along as raw JSON and written back by
                // persist(), so saving one folder does not lose the rest.
                otherFolders_[it.key()] = it.value();
            }
        }
        migrate_ = !found;
    } catch (const std::exception& error) {
        intact_ = false;
        // The loop may have stored some entries before a later one failed to decode. The file is
        // then put aside, before the next persist() can write over it.
        otherFolders_.clear();
        const auto aside = LibraryFiles::keepAside(savedPath_, clock_.now());
        Log::error(QStringLiteral("iCloud: the sync state could not be read (%1); kept as %2")
                       .arg(QString::fromStdString(error.what()),
                            aside.value_or(QStringLiteral("nothing"))));
    }
}

// Takes over a state found in the sync folder, but only where migrate_ says that this folder has
// none of its own yet; the exchange makes that happen once. A state that does not decode leaves
// saved_ as it was. In both cases the file is marked for removal, and the mark must be set before
// persist(), which consumes it.
void Sync::adoptLegacyState(const std::string& bytes) {
    const bool adopt = std::exchange(migrate_, false);
    if (adopt) {
        try {
            setSaved(json::decode<Saved>(std::string_view(bytes)).clamped());
            Log::info(QStringLiteral("iCloud: took over the sync state kept in the sync folder"));
        } catch (const std::exception&) {
        }
    }
    // Removed once the state is safe in the data folder.
    removeLegacy_ = true;
    persist();
}

// Takes a snapshot of all the folders' states here and leaves the writing to the folder thread.
// Changes made after the call are not in that snapshot and need a persist() of their own; as jobs
// run in order, the latest snapshot is the one that stays on disk.
void Sync::persist() {
    QByteArray data;
    try {
        std::map<std::string, json::Value> all = otherFolders_;
        all[savedKey_.toStdString()] = json::encode(saved_);
        json::Value object = json::Value::object();
        for (auto& [key, value] : all)
            object[key] = std::move(value);
        data = json::serializeBytes(object);
    } catch (const std::exception&) {
        return;
    }
    // The request to remove travels with this one job, which acts on it only after the new file is
    // written. If the write fails, the callback raises the flag again and the next persist() tries
    // once more.
    const bool removeLegacy = std::exchange(removeLegacy_, false);
    onFolder(
        [path = savedPath_, data, removeLegacy, folder = folder_] {
            QString why;
            if (!LibraryFiles::writeAtomically(path, data, &why)) {
                Log::error(QStringLiteral("iCloud: the sync state could not be saved: ") + why);
                return false;
            }
            if (removeLegacy && folder.exists())
                SyncScan::removeLegacyState(folder);
            return true;
        },
        [removeLegacy](Sync& sync, bool done) {
            if (!done && removeLegacy)
                sync.removeLegacy_ = true;
        });
}

// Stores the choice, then switches to it in place. Returns false when the environment variable
// fixes the folder, in which case the choice is stored but this object keeps its folder; choosing
// the folder already in use returns true and changes nothing else.
bool Sync::chooseFolder(const QString& path) {
    defaults_.set(QString::fromLatin1(chosenFolderKey), path);
    if (qEnvironmentVariableIsSet(sync::SyncFolder::overrideVariable))
        return false;
    const sync::SyncFolder chosen =
        sync::SyncFolder::macDefault(QDir::homePath().toStdString(), path.toStdString());
    if (chosen == folder_)
        return true;
    // The state of the old folder stays in the file under its key.
    persist();
    // Later saves write saved_ under the new key only. Without this copy, made while savedKey_
    // still names the old folder, the next persist() would drop the old folder's state from the
    // file.
    otherFolders_[savedKey_.toStdString()] = json::encode(saved_);
    // A send into the old folder ends without a trace.
    if (sending_) {
        downloads_.cancelPortable(*sending_);
        sendStop_.request_stop();
        ++sendGeneration_;
        setSending(std::nullopt);
    }
    folder_ = chosen;
    savedKey_ = folderKey(folder_);
    Saved saved;
    // A legacy state in the new folder may be adopted only if no usable state is known for it;
    // finding one below clears the flag again.
    migrate_ = true;
    if (const auto found = otherFolders_.find(savedKey_.toStdString());
        found != otherFolders_.end()) {
        try {
            saved = json::decode<Saved>(found->second);
            migrate_ = false;
        } catch (const std::exception&) {
        }
        // The entry now lives in saved_, and keeping a second copy here would only go stale.
        otherFolders_.erase(found);
    }
    setSaved(std::move(saved));
    // What was learned from the old folder is dropped and the views are emptied, rather than
    // showing its videos under the new name until a scan is done. The tick at the end asks for
    // that scan.
    firstPoll_ = true;
    working_.clear();
    finished_.clear();
    lastStatus_.clear();
    lastLibrary_.reset();
    lastDevice_.reset();
    setAvailable(false);
    setVideos({});
    setDevices({});
    setQueue({});
    setFailed({});
    setIncoming({});
    remote_.clear();
    emit remoteChanged();
    emit folderChanged();
    tick();
    return true;
}

// ---- Observed fields ------------------------------------------------------------

void Sync::setSaved(Saved saved) {
    // Emits even if nothing changed, unlike the setters below that compare first.
    saved_ = std::move(saved);
    emit savedChanged();
}

// Changes the state in memory and signals once, however many fields the function touches. It does
// not save: callers follow it with persist().
void Sync::changeSaved(const std::function<void(Saved&)>& change) {
    change(saved_);
    emit savedChanged();
}

// Like the setters down to setIncoming(), it returns early on an equal value, so that a poll which
// finds nothing new makes no view rebuild itself.
void Sync::setAvailable(bool available) {
    if (available == available_)
        return;
    available_ = available;
    emit availableChanged();
}

void Sync::setVideos(std::vector<sync::SyncVideo> videos) {
    if (videos == videos_)
        return;
    videos_ = std::move(videos);
    emit videosChanged();
}

void Sync::setDevices(std::vector<sync::SyncDevice> devices) {
    if (devices == devices_)
        return;
    devices_ = std::move(devices);
    emit devicesChanged();
}

void Sync::setQueue(std::vector<Want> queue) {
    if (queue == queue_)
        return;
    queue_ = std::move(queue);
    emit queueChanged();
}

void Sync::setFailed(std::map<QString, QString> failed) {
    if (failed == failed_)
        return;
    failed_ = std::move(failed);
    emit failedChanged();
}

void Sync::setSending(std::optional<QString> sending) {
    if (sending == sending_)
        return;
    sending_ = std::move(sending);
    emit sendingChanged();
}

void Sync::setIncoming(std::vector<sync::SyncRequest> incoming) {
    if (incoming == incoming_)
        return;
    incoming_ = std::move(incoming);
    emit incomingChanged();
}

// An empty function is swapped for one that answers false, so isPlaying_ can be called without a
// check; calling an empty std::function throws.
void Sync::setIsPlaying(std::function<bool(const QString&)> isPlaying) {
    if (isPlaying)
        isPlaying_ = std::move(isPlaying);
    else
        isPlaying_ = [](const QString&) {
            return false;
        };
}

// ---- Loop -----------------------------------------------------------------------

namespace {

// Asks for a poll at each interval without waiting for it to end, as tick() merges requests that
// overlap. The engine may go during a sleep, which the QPointer notices; the clock is a plain
// pointer and has to outlive the loop.
QCoro::Task<> pollLoop(QPointer<Sync> engine, Clock* clock) {
    while (engine) {
        engine->tick();
        co_await clock->sleep(Sync::pollInterval);
    }
}

} // namespace

void Sync::start() {
    if (started_)
        return;
    started_ = true;
    // Starts from the event loop, so the first poll does not run inside the caller of start().
    QTimer::singleShot(0, this, [this] { pollLoop(QPointer<Sync>(this), &clock_); });
}

// Asks for a poll and returns its number, which polled() can be asked about. Calls during a
// running poll only raise the number: if poll 5 is running and 6 and 7 are asked for, a single
// further poll serves both.
std::uint64_t Sync::tick() {
    const std::uint64_t poll = ++askedPoll_;
    if (!polling_) {
        polling_ = true;
        QTimer::singleShot(0, this, [this] { runPolls(); });
    }
    return poll;
}

namespace {

// Resumes a coroutine once a given poll is done, from the event loop rather
// than inside the emit, and exactly once. A queued connection to pollDone
// would post one resume per emission: two polls ending before the first
// posted call runs would resume the waiter a second time, after it had
// ended and its frame was freed. So the emission is taken directly, the
// connection dropped at once, and a single resume posted to the engine; if
// the engine goes first, that call goes with it.
class PollWait {
public:
    PollWait(Sync& sync, std::uint64_t poll) : sync_(sync), poll_(poll) {}
    // Moved only before it is awaited, while nothing refers to it.
    PollWait(PollWait&&) = default;
    PollWait& operator=(PollWait&&) = delete;
    // The connected function refers to this object, so a wait that is destroyed before its poll
    // ends must not leave the connection behind.
    ~PollWait() { QObject::disconnect(connection_); }

    bool await_ready() const { return sync_.polled(poll_); }
    void await_suspend(std::coroutine_handle<> waiting) {
        connection_ = QObject::connect(&sync_, &Sync::pollDone, &sync_, [this, waiting] {
            // The end of an earlier poll is passed over and the connection stays, until the poll
            // waited for is covered.
            if (!sync_.polled(poll_))
                return;
            QObject::disconnect(connection_);
            QMetaObject::invokeMethod(
                &sync_, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const {}

private:
    Sync& sync_;
    const std::uint64_t poll_;
    QMetaObject::Connection connection_;
};

} // namespace

// Finishes after a poll that began after this call. A poll already under way does not count, since
// it may have read the folder before the caller's change.
QCoro::Task<> Sync::pollNow() {
    PollWait done(*this, tick());
    co_await std::move(done);
}

// The only place polls are run, one at a time, guarded by polling_. It goes on until every number
// handed out by tick() is covered.
QCoro::Task<> Sync::runPolls() {
    QPointer<Sync> self(this);
    while (self && self->donePoll_ < self->askedPoll_) {
        // Read before the poll starts. Requests that arrive while it runs are newer than this
        // number, so they stay open and lead to another round instead of being counted as served.
        const std::uint64_t covered = self->askedPoll_;
        auto polling = self->pollOnce();
        co_await std::move(polling);
        // The engine can be destroyed while the poll is suspended, so members are touched only
        // after this test. The loop condition tests again, because a receiver of pollDone may
        // delete it too.
        if (!self)
            co_return;
        self->donePoll_ = covered;
        emit self->pollDone();
    }
    // Nothing suspends between the last look at askedPoll_ and this line, so no request can slip
    // in between and be left without a runner.
    if (self)
        self->polling_ = false;
}

// One poll: the folder is read on its thread, apply() works from the result, and the end waits for
// the folder jobs that apply() queued. Whoever awaits pollNow() therefore finds those writes
// finished.
QCoro::Task<> Sync::pollOnce() {
    QPointer<Sync> self(this);
    const bool first = std::exchange(firstPoll_, false);
    // The folder is captured by copy, as folder_ may be replaced by chooseFolder() while the
    // worker is reading.
    auto reading = runOnWorker(
        [folder = folder_, first] { return SyncScan::read(folder, first); }, &folderWorker_);
    SyncScan scan = co_await std::move(reading);
    if (!self)
        co_return;
    self->apply(scan);
    auto writing = self->folderDone();
    co_await std::move(writing);
}

// Runs work on the folder thread, then after on the engine's own thread with the result; an
// exception counts as false. Since work runs beside the engine, it should hold copies of what it
// needs and not touch members. The engine pointer stays valid during the job because the
// destructor waits for it.
void Sync::onFolder(FolderWork work, AfterWork after) {
    folderWorker_.start([this, work = std::move(work), after = std::move(after)] {
        bool done = false;
        try {
            done = work();
        } catch (const std::exception&) {
        }
        if (after)
            QMetaObject::invokeMethod(
                this, [this, after, done] { after(*this, done); }, Qt::QueuedConnection);
    });
}

QCoro::Task<> Sync::folderDone() {
    // An empty job: on a pool of one thread it runs only after everything queued before it.
    auto barrier = runOnWorker([] {}, &folderWorker_);
    co_await std::move(barrier);
}

// Carries one scan into the engine, in an order that matters. A missing folder ends it before any
// clean-up. An adopted state comes first, as removeOrphans() and reconcile() judge by its wish
// list. Positions are imported before they are exported and before reconcile() looks at what is
// finished.
void Sync::apply(SyncScan& scan) {
    setAvailable(scan.exists);
    if (!available_)
        return;
    if (scan.legacyState) {
        adoptLegacyState(*scan.legacyState);
    } else {
        // The folder was seen without a usable legacy state, so one that turns up later is removed
        // but no longer adopted.
        migrate_ = false;
        // Not a state file (a link planted in its place, say): removed unread.
        if (scan.legacyFound)
            onFolder([folder = folder_] {
                SyncScan::removeLegacyState(folder);
                return true;
            });
    }
    reportOversized(scan.oversized);

    // A part of the scan that is not set says nothing about the folder, so the list from the last
    // poll stays.
    if (scan.videos) {
        std::vector<sync::SyncVideo> kept;
        // A record without its video is not shown as sent, except for the one being sent, whose
        // video may not have arrived yet. The orphan check still gets the full list, including the
        // records left out here.
        for (const SyncScan::Video& video : *scan.videos)
            if (sending_ == QString::fromStdString(video.record.id) || video.present)
                kept.push_back(video.record);
        setVideos(std::move(kept));
        removeOrphans(*scan.videos);
    }
    if (scan.devices) {
        std::vector<sync::SyncDevice> others;
        for (sync::SyncDevice& device : *scan.devices)
            if (QString::fromStdString(device.id) != deviceID_)
                others.push_back(std::move(device));
        setDevices(std::move(others));
    }
    if (scan.requests)
        handleRequests(*scan.requests);
    if (scan.positions)
        importPositions(*scan.positions);
    exportPositions();
    writeLibrary();
    writeDevice();
    reconcile();
    updateStatuses();
}

// Each poll can meet the same file again, so a name is logged the first time only.
void Sync::reportOversized(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const QString name = QString::fromStdString(file);
        if (reportedOversized_.contains(name))
            continue;
        reportedOversized_.insert(name);
        Log::error(QStringLiteral("iCloud: ") + SyncTimes::plainName(name) +
                   QStringLiteral(" is larger than a record can be; it is not read"));
    }
}

// Removes the record and thumbnail left behind where the video itself is gone. Records that are
// being sent or still wished for are spared, and nothing is removed when the local state is not
// intact.
void Sync::removeOrphans(const std::vector<SyncScan::Video>& records) {
    if (!intact_)
        return;
    QSet<QString> wish;
    for (const Wish& item : wanted())
        wish.insert(item.id);
    std::vector<std::string> orphans;
    for (const SyncScan::Video& video : records) {
        const QString id = QString::fromStdString(video.record.id);
        if (sending_ == id || wish.contains(id) || video.present)
            continue;
        orphans.push_back(video.record.id);
    }
    if (orphans.empty())
        return;
    onFolder([folder = folder_, orphans] {
        for (const std::string& id : orphans) {
            SyncIO::remove(folder.metaFile(id));
            SyncIO::remove(folder.thumbnail(id));
        }
        return true;
    });
}

// ---- Queries --------------------------------------------------------------------

bool Sync::isSent(const QString& id) const {
    return video(id).has_value();
}

// Returns a copy, so the result stays usable after remove() or a poll replaces the list.
std::optional<sync::SyncVideo> Sync::video(const QString& id) const {
    const std::string key = id.toStdString();
    for (const sync::SyncVideo& record : videos_)
        if (record.id == key)
            return record;
    return std::nullopt;
}

// Empty when no portable download is running for the id, which is different from a progress of
// zero.
std::optional<double> Sync::progress(const QString& id) const {
    const auto it = downloads_.portableActive().constFind(id);
    if (it == downloads_.portableActive().cend())
        return std::nullopt;
    return *it;
}

std::vector<sync::SyncDevice> Sync::devices(const QString& having) const {
    const std::string key = having.toStdString();
    std::vector<sync::SyncDevice> holding;
    for (const sync::SyncDevice& device : devices_)
        if (std::find(device.downloaded.begin(), device.downloaded.end(), key) !=
            device.downloaded.end())
            holding.push_back(device);
    return holding;
}

// The name is checked before it is looked up. A placeholder counts as the file being there.
bool Sync::present(const QString& file) const {
    const std::string name = file.toStdString();
    if (!sync::isPlainName(name))
        return false;
    const VideosArea area(folder_.videos());
    return area.has(name) || area.has(VideosArea::placeholder(name));
}

// ---- Wish list ------------------------------------------------------------------

std::vector<QUuid> Sync::ruleCollections() const {
    std::vector<QUuid> ids;
    for (const std::string& text : saved_.rules.collections) {
        const QUuid id(QString::fromStdString(text));
        if (!id.isNull() && library_.collection(id))
            ids.push_back(id);
    }
    return ids;
}

// The wish list, in order of precedence: sent by hand, then Up Next, then the rule's collections.
// A video found by several ways is kept once, with the first reason, and the order is also the one
// in which reconcile() queues and sends.
std::vector<Sync::Wish> Sync::wanted() const {
    std::vector<Wish> candidates;
    for (const QString& id : saved_.manual) {
        const auto reason = saved_.reasons.find(id);
        candidates.push_back(
            {id, reason != saved_.reasons.end() ? reason->second : QStringLiteral("Sent by hand"),
             true});
    }
    // Only the rules ask this; a video sent by hand is wanted even when it is finished.
    const auto unfinished = [this](const QString& id) {
        const auto it = library_.entries().constFind(id);
        return it != library_.entries().cend() && !it->finished;
    };
    if (saved_.rules.upNextCount > 0) {
        std::int64_t taken = 0;
        for (const QString& id : library_.org().upNext) {
            // Finished videos do not use up the count: with a count of 2 and A finished in A, B,
            // C, D, the picks are B and C. Declined ones do, as they are filtered later: if B is
            // declined, only C is left and D does not move up.
            if (taken >= saved_.rules.upNextCount)
                break;
            if (!unfinished(id))
                continue;
            candidates.push_back({id, QStringLiteral("In Up Next"), false});
            ++taken;
        }
    }
    for (const QUuid& collectionID : ruleCollections()) {
        const auto collection = library_.collection(collectionID);
        if (!collection)
            continue;
        for (const QString& id : collection->videos)
            if (unfinished(id))
                candidates.push_back({id, QStringLiteral("In ") + collection->name, false});
    }
    std::vector<Wish> wish;
    QSet<QString> taken;
    for (Wish& item : candidates) {
        if (!library_.contains(item.id) || taken.contains(item.id))
            continue;
        // Declining holds against the rules alone; sending by hand overrides it.
        if (!item.manual && saved_.declined.contains(item.id))
            continue;
        taken.insert(item.id);
        wish.push_back(std::move(item));
    }
    return wish;
}

bool Sync::isWanted(const QString& id) const {
    const std::vector<Wish> wish = wanted();
    return std::any_of(wish.begin(), wish.end(), [&](const Wish& item) { return item.id == id; });
}

// A video that nothing wants at the moment gets the same text as one sent by hand without a stored
// reason.
QString Sync::reason(const QString& id) const {
    for (const Wish& item : wanted())
        if (item.id == id)
            return item.reason;
    return QStringLiteral("Sent by hand");
}

// The videos the rules reach, finished ones included, unlike wanted(). reconcile() uses it to tell
// a copy that was merely watched to the end from one that has left the rules.
QSet<QString> Sync::ruleScope() const {
    QSet<QString> scope;
    for (const QString& id : library_.org().upNext)
        scope.insert(id);
    for (const QUuid& collectionID : ruleCollections())
        if (const auto collection = library_.collection(collectionID))
            for (const QString& id : collection->videos)
                scope.insert(id);
    if (saved_.rules.upNextCount == 0)
        for (const QString& id : library_.org().upNext)
            scope.remove(id);
    return scope;
}

// ---- Clean-up and queue -----------------------------------------------------------

void Sync::reconcile() {
    std::vector<Wish> wish = wanted();
    QSet<QString> wishIDs;
    for (const Wish& item : wish)
        wishIDs.insert(item.id);
    const Date cutoff = clock_.now().addingSeconds(-day);
    const QSet<QString> scope = ruleScope();

    if (intact_) {
        // A copy, because remove() replaces videos_ during the loop.
        const std::vector<sync::SyncVideo> records = videos_;
        for (const sync::SyncVideo& record : records) {
            const QString id = QString::fromStdString(record.id);
            if (sending_ == id)
                continue;
            const auto entry = library_.entry(id);
            const bool manual = saved_.manual.contains(id);
            bool expired = false;
            if (saved_.rules.removeFinished && entry && entry->finished) {
                // An entry without a finish time falls back to when it was last watched.
                const Date finishedAt = entry->finishedAt.value_or(entry->lastWatched);
                // A video sent by hand after it was finished is wanted anew:
                // only a finish after its copy arrived counts.
                expired = finishedAt < cutoff &&
                          (!manual || finishedAt > SyncTimes::toDate(record.added));
            }
            // A rule stops wanting a video the moment it is finished. Without this a copy in Up
            // Next finished an hour ago would vanish at the next poll; so it stays until it
            // expires, or for as long as the rule covers it if finished videos are not removed.
            const bool staysFinished =
                entry && entry->finished && scope.contains(id) && !saved_.declined.contains(id);
            // The mark has to go with the copy, or wanted() would list the video again and it
            // would be sent once more.
            if (expired && manual) {
                changeSaved([&](Saved& saved) { saved.manual.removeAll(id); });
                persist();
            }
            if (expired || (!wishIDs.contains(id) && !staysFinished)) {
                Log::info(QStringLiteral("iCloud: removing ") + id);
                remove(record);
            }
        }
    }

    // A hand-sent video that just expired is no longer wanted: queueing it
    // from the earlier list would send it straight back.
    wish = wanted();
    // Copies removed above are already out of videos_, so their space is free for the queue in
    // this same pass.
    std::int64_t used = 0;
    for (const sync::SyncVideo& record : videos_)
        used = plus(used, std::max<std::int64_t>(record.bytes, 0));
    const std::int64_t limit = Downloads::limitBytes(saved_.rules.limitGB);
    std::vector<Want> queue;
    for (const Wish& item : wish) {
        // A failed video stays out of the queue until retry() or markSent() clears the failure, so
        // it is not tried again at every poll.
        if (isSent(item.id) || failed_.contains(item.id) || sending_ == item.id)
            continue;
        const auto entry = library_.entry(item.id);
        const std::int64_t estimate =
            Downloads::estimate(entry ? entry->meta.duration : 0, Downloads::Quality::compatible);
        // Videos sent by hand are never held but do count, which can push later rule videos over
        // the limit. A held one adds nothing: with 9 of 10 GB used, an estimate of 2 GB is held
        // while a following one of 0.5 GB still passes, at 9.5.
        Want want{item.id, item.reason, item.manual, std::nullopt};
        // A video of unknown length counts nothing and so never waits.
        if (item.manual || estimate == 0 || plus(used, estimate) <= limit)
            used = plus(used, estimate);
        else
            want.held = QStringLiteral("over your ") + wholeGB(saved_.rules.limitGB) +
                        QStringLiteral(" GB limit");
        queue.push_back(std::move(want));
    }
    setQueue(std::move(queue));
    // One send at a time. The first entry that is not held goes, so a held video does not block
    // those behind it.
    if (!sending_) {
        const auto next =
            std::find_if(queue_.begin(), queue_.end(), [](const Want& want) { return !want.held; });
        if (next != queue_.end())
            startSending(*next);
    }
}

// ---- Sending and taking back ------------------------------------------------------

void Sync::markSent(const QStringList& ids, const QString& reason) {
    std::map<QString, QString> failed = failed_;
    changeSaved([&](Saved& saved) {
        for (const QString& id : ids) {
            if (!library_.contains(id))
                continue;
            if (!saved.manual.contains(id))
                saved.manual.append(id);
            saved.reasons[id] = reason;
            saved.declined.removeAll(id);
            failed.erase(id);
        }
    });
    setFailed(std::move(failed));
    persist();
}

// Takes videos back wherever they are: the marks, a running send, the copy in the folder, the
// failures and the queue. The ids are also declined, or a rule that covers them would send them
// again at the next poll.
void Sync::markUnsent(const QStringList& ids) {
    std::map<QString, QString> failed = failed_;
    changeSaved([&](Saved& saved) {
        for (const QString& id : ids) {
            saved.manual.removeAll(id);
            saved.reasons.erase(id);
            if (!saved.declined.contains(id))
                saved.declined.append(id);
        }
    });
    for (const QString& id : ids) {
        if (sending_ == id) {
            downloads_.cancelPortable(id);
            sendStop_.request_stop();
        }
        if (const auto record = video(id))
            remove(*record);
        failed.erase(id);
    }
    setFailed(std::move(failed));
    // Off the queue at once; the next poll builds it anew.
    std::vector<Want> queue = queue_;
    std::erase_if(queue, [&](const Want& want) { return ids.contains(want.id); });
    setQueue(std::move(queue));
    persist();
}

// The files go later on the folder thread, but the record leaves the list at once, so isSent() and
// the space count in reconcile() are already right. The record is captured by copy because the job
// outlives the call.
void Sync::remove(const sync::SyncVideo& record) {
    onFolder([folder = folder_, record] {
        const VideosArea area(folder.videos());
        area.remove(record.file);
        area.remove(VideosArea::placeholder(record.file));
        SyncIO::remove(folder.metaFile(record.id));
        SyncIO::remove(folder.thumbnail(record.id));
        return true;
    });
    std::vector<sync::SyncVideo> videos = videos_;
    std::erase_if(videos, [&](const sync::SyncVideo& other) { return other.id == record.id; });
    setVideos(std::move(videos));
}

// Clears the refusal too, so unlike after markUnsent() the rules may pick the video again. A copy
// in the folder is not touched here; it is left to reconcile().
void Sync::forget(const QString& id) {
    changeSaved([&](Saved& saved) {
        saved.manual.removeAll(id);
        saved.declined.removeAll(id);
        saved.reasons.erase(id);
    });
    persist();
}

// Clearing the failure is enough: the poll asked for here no longer skips the video and queues it
// again if it is still wanted.
void Sync::retry(const QString& id) {
    std::map<QString, QString> failed = failed_;
    failed.erase(id);
    setFailed(std::move(failed));
    tick();
}

} // namespace orvane
