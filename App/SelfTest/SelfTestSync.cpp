/*
 * Tests the sync folder by playing both sides: it drives the Sync engine with single polls, writes
 * the files a phone would write, and then reads what the engine left in the folder, in its own
 * state and in the library. syncTests() gathers the shared references in one Stretch and runs the
 * steps in a fixed order, since later ones build on earlier ones: first the copy of the run's
 * video, then the fixture brought in by the phone's link, and last the removal of both. Steps that
 * alter a library entry for a check put its old values back.
 */
#include "SelfTest/SelfTestSync.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Models/VideoSite.h"
#include "OrvaneSync/ShareChoice.h"
#include "OrvaneSync/SyncIO.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Player/PlayerModel.h"
#include "SelfTest/CheckText.h"
#include "SelfTest/DecodeCheck.h"
#include "SelfTest/EnvironmentNumber.h"
#include "SelfTest/SelfTestWait.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"
#include "Trelix/FFmpeg.h"
#include "Trelix/MediaInfo.h"

#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace orvane {

// The id is joined on as it stands, without escaping, so it must already be fit for a URL path.
QString SyncTestInputs::fixtureLink() const {
    return QStringLiteral("https://") + VideoSite::shortLinkHost + QLatin1Char('/') + fixtureID;
}

namespace SelfTest {
namespace {

using sync::SyncIO;
namespace fs = std::filesystem;

// Id of a record that shareAndOrphanChecks() writes without any media file behind it.
constexpr const char* orphanID = "selftest-orphan";
// Two days: well past the day after which a finished video leaves.
constexpr double finishedLongAgo = 172800;

// The whole part of a number already known to fit.
QString whole(double value) {
    // Cuts toward zero: 12.9 gives 12 and -12.9 gives -12. The cast is undefined outside the
    // 64-bit range, so callers check the range first.
    return QString::number(static_cast<long long>(std::trunc(value)));
}

sync::SyncTime syncTime(Date date) {
    return SyncTimes::toSyncTime(date);
}

// The rules of the engine's local state, changed in one step.
void changeRules(Sync& sync, const std::function<void(sync::SyncRules&)>& change) {
    // Works on a copy of the saved state and hands it back whole, so fields other than the rules
    // keep their values. Nothing is persisted or polled here; callers follow with persist() and a
    // tick.
    Sync::Saved saved = sync.saved();
    change(saved.rules);
    sync.setSaved(std::move(saved));
}

// A record the made-up phone writes; a write that fails leaves the folder as
// it was, and the check that reads the answer then reports it.
template <json::Record T> void phoneWrites(const T& record, const fs::path& file) {
    try {
        SyncIO::write(record, file);
    } catch (const std::exception&) {
    }
}

// The path of a name in an area; none for a name that is not a plain file
// name, which never becomes a path.
template <class Make> std::optional<fs::path> areaFile(Make make) {
    // Only invalid_argument stands for a refused name; other exceptions pass through to the
    // caller.
    try {
        return make();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// An empty result does not tell a refused name from a record that could not be had; the checks
// treat both as missing.
template <json::Record T, class Make> std::optional<T> readArea(Make make) {
    const std::optional<fs::path> path = areaFile(make);
    return path ? SyncIO::read<T>(*path) : std::nullopt;
}

// The final link is not followed, so a dangling link still counts as existing. A refused name, or
// a status that cannot be read, counts as missing.
bool fileExists(const std::optional<fs::path>& path) {
    std::error_code error;
    return path && fs::exists(fs::symlink_status(*path, error));
}

// Each request gets a fresh random id. Status files are named by it, so the answer to an earlier
// request cannot pass for the answer to this one. The caller adds what its kind needs: a url for a
// link, the rules for a rules request.
sync::SyncRequest phoneRequest(sync::SyncRequest::Kind kind, Date now) {
    sync::SyncRequest request;
    request.id = sync::Uuid::random();
    request.kind = kind;
    request.upNext = false;
    request.device = testPhoneID;
    request.deviceName = testPhoneName;
    request.created = syncTime(now);
    return request;
}

std::optional<sync::SyncStatus> statusOf(const sync::SyncFolder& folder,
                                         const sync::SyncRequest& request) {
    return SyncIO::read<sync::SyncStatus>(folder.statusFile(request.id));
}

// False both while there is no answer yet and while the answer holds another state, so a wait can
// repeat it until the wanted state appears.
bool statusIs(const sync::SyncFolder& folder, const sync::SyncRequest& request,
              sync::SyncStatus::State state) {
    const std::optional<sync::SyncStatus> status = statusOf(folder, request);
    return status && status->state == state;
}

// The word comes from the JSON name table, so the check's text matches the one used in status
// files; a state the table lacks reads "?".
QString stateName(sync::SyncStatus::State state) {
    for (const auto& [each, name] : json::EnumNames<sync::SyncStatus::State>::names)
        if (each == state)
            return QString::fromLatin1(name);
    return QStringLiteral("?");
}

// The duration the transcoding client's probe reads; 0 when it cannot.
QCoro::Task<double> copyDuration(std::shared_ptr<trelix::FFmpeg> ffmpeg, QString path) {
    // Both arguments are held by value and copied into the job, so they outlive the suspension.
    // Whatever the probe throws ends here and becomes 0, as does a file without a duration.
    try {
        auto probing = runOnWorker([ffmpeg, path] { return ffmpeg->probe(path.toStdString()); });
        const trelix::MediaInfo info = co_await std::move(probing);
        co_return info.duration().value_or(0);
    } catch (...) {
    }
    co_return 0.0;
}

// The names in the Videos area but the hidden ones; none when it cannot be
// listed.
QStringList visibleVideoFiles(const sync::SyncFolder& folder) {
    QStringList names;
    std::error_code error;
    // A listing that breaks off halfway also leaves the loop, and the names gathered so far are
    // then dropped.
    for (fs::directory_iterator it(folder.videos(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with('.'))
            names.append(QString::fromStdString(name));
    }
    return error ? QStringList() : names;
}

QString rootText(const sync::SyncFolder& folder) {
    QString root = QString::fromStdString(folder.root().string());
    // "/data/sync//" becomes "/data/sync", while a bare "/" is kept.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

// What the steps of the stretch share.
struct Stretch {
    // The four references are to objects of the caller. syncTests() awaits each step before it
    // goes on, which keeps them and the Stretch itself alive while a step is suspended.
    RunContext& run;
    Downloads& downloads;
    Sync& sync;
    Library& library;
    // A copy taken once at the start, so all steps look at the same root.
    const sync::SyncFolder folder;
    const QString video;   // the run's video
    const QString fixture; // the phone's link leads to it
    const QString fixtureLink;

    // One poll to its end.
    QCoro::Task<> tick() { return sync.pollNow(); }
    void persist() { sync.persist(); }
    Date now() const { return run.clock.now(); }
    std::optional<LibraryEntry> entry(const QString& id) const { return library.entry(id); }
    bool inWatchLater(const QString& id) const { return library.watchLater().videos.contains(id); }
};

// Marks the run's video, polls once, waits up to 240 seconds and then judges the copy that lies in
// the folder. Without a record it reports one failed check with the engine's reason and leaves out
// the codec and thumbnail checks, which have nothing to look at.
QCoro::Task<> sendChecks(Stretch& s) {
    const Date started = s.now();
    // Marked by hand because the rules set by syncTests() send nothing on their own.
    s.sync.markSent({s.video}, QStringLiteral("Sent by hand"));
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    Sync& sync = s.sync;
    const QString id = s.video;
    // The file is decoded and measured below, so the sender must be idle as well as the video
    // marked as sent.
    auto waiting =
        wait(s.run.clock, 240, [&sync, id] { return sync.isSent(id) && !sync.sending(); });
    SentCopy copy;
    // A timeout does not end the step: the copy is still measured, so the detail shows how far it
    // came, and sendPasses() then refuses it.
    copy.waited = co_await std::move(waiting);
    const std::optional<sync::SyncVideo> record = sync.video(id);
    if (!record) {
        const auto failure = sync.failed().find(id);
        s.run.check(QStringLiteral("send to iPhone & iPad"), false,
                    failure != sync.failed().end() ? failure->second : QStringLiteral("not sent"));
        co_return;
    }
    // The name comes out of a record, so it goes through areaFile(); a refused one skips the
    // measurements and leaves path empty.
    const std::optional<fs::path> file = areaFile([&] { return s.folder.video(record->file); });
    const QString path = file ? QString::fromStdString(file->string()) : QString();
    if (file) {
        auto decoding = decodes(s.downloads.ffmpeg(), path, 20);
        const DecodeResult decoded = co_await std::move(decoding);
        copy.frames = decoded.frames;
        copy.rms = decoded.rms;
        auto measuring = copyDuration(s.downloads.ffmpeg(), path);
        copy.duration = co_await std::move(measuring);
        copy.intact = Downloads::isIntact(path);
    }
    const QString codec = QString::fromStdString(record->codec);
    // The time shown runs from before the marking until after the decoding and probing, so it is
    // longer than the sending alone.
    s.run.check(QStringLiteral("send to iPhone & iPad"), sendPasses(copy),
                sendDetail(codec, record->height.value_or(0), copy, record->bytes,
                           s.now().secondsSince(started)));
    s.run.check(QStringLiteral("never re-encoded: AV1 or H.264"), neverReEncoded(codec), codec);
    s.run.check(QStringLiteral("thumbnail"),
                fileExists(areaFile([&] { return s.folder.thumbnail(id.toStdString()); })), {});
}

QCoro::Task<> positionsOut(Stretch& s) {
    // Paused and saved before the poll, so that the library holds the current position when the
    // engine publishes it.
    s.run.model.player().pause();
    s.run.model.persistPosition();
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    // The file is found by this device's own id. The detail tells a missing file from one that
    // lacks the video: "no file" against a number of videos.
    const std::optional<sync::SyncPositions> own = readArea<sync::SyncPositions>(
        [&] { return s.folder.positionsFile(s.sync.deviceID().toStdString()); });
    s.run.check(QStringLiteral("positions out"), own && own->items.contains(s.video.toStdString()),
                own ? QString::number(own->items.size()) + QStringLiteral(" videos")
                    : QStringLiteral("no file"));
}

// The position the test phone reports: a fixed one, or half of a video
// no longer than that (of unknown length, the fixed one).
double phonePositionIn(double duration) {
    // A 200-second video gives 100, one of 321 seconds gives 161 (160.5 rounded up) and one of 322
    // seconds gives the fixed 321, so the result lies inside a video of known length.
    constexpr double phonePosition = 321;
    return duration > 0 && duration <= phonePosition ? std::round(duration / 2) : phonePosition;
}

QCoro::Task<> positionsIn(Stretch& s) {
    const std::optional<LibraryEntry> earlier = s.entry(s.video);
    // Kept for the last line of this step, which puts it back; 0 when the library has no entry.
    const double before = earlier ? earlier->position : 0;
    sync::SyncPositions phone;
    phone.device = testPhoneID;
    phone.name = testPhoneName;
    phone.updated = syncTime(s.now());
    // Inside the video (a peer's position is clamped to its length), and
    // dated ahead, so it is the newest even beside a position just saved here.
    const double phonePosition = phonePositionIn(earlier ? earlier->meta.duration : 0);
    phone.items[s.video.toStdString()] = {phonePosition, false,
                                          syncTime(s.now().addingSeconds(5))};
    const fs::path phoneFile = s.folder.positionsFile(testPhoneID);
    phoneWrites(phone, phoneFile);
    // The position of a video playing here is never imported; the loaded
    // video must take the phone's all the same.
    if (s.run.model.entryID() == s.video)
        s.sync.setIsPlaying([](const QString&) { return false; });
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    Library& library = s.library;
    const QString id = s.video;
    // A difference below one second counts as the phone's position.
    auto waiting = wait(s.run.clock, 10, [&library, id, phonePosition] {
        const std::optional<LibraryEntry> entry = library.entry(id);
        return entry && std::abs(entry->position - phonePosition) < 1;
    });
    const bool imported = co_await std::move(waiting);
    const std::optional<LibraryEntry> now = s.entry(s.video);
    const auto remote = s.sync.remote().find(s.video);
    s.run.check(QStringLiteral("positions in (newest wins)"), imported,
                QStringLiteral("%1 \u2192 %2, from %3")
                    .arg(fixed(before, 0), fixed(now ? now->position : 0, 0),
                         remote != s.sync.remote().end()
                             ? QString::fromStdString(remote->second.deviceName)
                             : QStringLiteral("-")));
    // The phone's file goes first. Left in the folder with its date ahead of now, it could win
    // again at a later poll and undo the position restored below.
    SyncIO::remove(phoneFile);
    s.library.update(s.video, true, [before](LibraryEntry& entry) { entry.position = before; });
}

// Reads what the earlier polls wrote and makes none itself, so it has to run after them. The count
// of 0 is the one syncTests() put in the rules; another value would mean the summary does not
// reflect them.
void summaryChecks(Stretch& s) {
    const std::optional<sync::SyncLibrary> summary =
        SyncIO::read<sync::SyncLibrary>(s.folder.library());
    s.run.check(QStringLiteral("Library.json"),
                summary && QString::fromStdString(summary->mac) == s.sync.deviceName() &&
                    summary->rules.upNextCount == 0,
                summary ? QString::number(summary->collections.size()) +
                              QStringLiteral(" collections, Up Next ") +
                              QString::number(summary->upNext.size())
                        : QStringLiteral("missing"));

    // The sent video is expected in this device's list of downloads, although syncTests() also
    // checks that its library entry records no download.
    const std::optional<sync::SyncDevice> device = readArea<sync::SyncDevice>(
        [&] { return s.folder.deviceFile(s.sync.deviceID().toStdString()); });
    const std::string key = s.video.toStdString();
    s.run.check(QStringLiteral("device file"),
                device && std::find(device->downloaded.begin(), device->downloaded.end(), key) !=
                              device->downloaded.end(),
                {});
}

// Plays three requests in turn: a link that must be accepted, a change of rules, and the same link
// again with links turned off. No tick follows the writing of a request, so the engine has to
// notice each by itself, and the waits look for its status file.
QCoro::Task<> phoneRequests(Stretch& s) {
    // The link request: the fixture into Watch Later, then into the folder.
    const Date asked = s.now();
    sync::SyncRequest link = phoneRequest(sync::SyncRequest::Kind::add, asked);
    link.url = s.fixtureLink.toStdString();
    // QUuid writes lower case with braces by default; the request carries the id bare and in upper
    // case.
    link.collection =
        Library::watchLaterID().toString(QUuid::WithoutBraces).toUpper().toStdString();
    phoneWrites(link, s.folder.requestFile(link.id));
    // Captured by copy below, so the repeated condition holds no reference into the Stretch.
    const sync::SyncFolder folder = s.folder;
    auto linking = wait(s.run.clock, 240, [folder, link] {
        return statusIs(folder, link, sync::SyncStatus::State::ready);
    });
    const bool ready = co_await std::move(linking);
    // Read again after the wait: on a timeout it gives the last state and message, which the
    // detail then shows.
    const std::optional<sync::SyncStatus> status = statusOf(s.folder, link);
    QString title = QStringLiteral("-");
    QString message;
    if (status && status->title)
        title = QString::fromStdString(*status->title);
    if (status && status->message)
        message = QStringLiteral(" \u00b7 ") + QString::fromStdString(*status->message);
    // The status is only the engine's word, so its effects are asked for too: the copy sent, the
    // video in the library, and its place in Watch Later.
    s.run.check(QStringLiteral("link from iPhone"),
                ready && s.sync.isSent(s.fixture) && s.library.contains(s.fixture) &&
                    s.inWatchLater(s.fixture),
                QStringLiteral("%1 \u00b7 %2 in %3s%4")
                    .arg(status ? stateName(status->state) : QStringLiteral("no status"), title,
                         fixed(s.now().secondsSince(asked), 1), message));

    // The rules request: the phone's rules become this desktop's.
    sync::SyncRequest rules = phoneRequest(sync::SyncRequest::Kind::rules, s.now());
    // Starts from the rules in force and changes the limit alone. The request replaces the rules
    // as a whole, so a blank set would also lose the values the later steps rely on, such as an Up
    // Next count of 0.
    sync::SyncRules wished = s.sync.saved().rules;
    wished.limitGB = 25;
    rules.rules = wished;
    phoneWrites(rules, s.folder.requestFile(rules.id));
    Sync& sync = s.sync;
    // The answer is written after the rules are taken, on the folder's own
    // worker: both are waited for.
    auto ruling = wait(s.run.clock, 15, [&sync, folder, rules] {
        return sync.saved().rules.limitGB == 25 &&
               statusIs(folder, rules, sync::SyncStatus::State::ready);
    });
    const bool taken = co_await std::move(ruling);
    const double limit = s.sync.saved().rules.limitGB;
    // whole() needs a number that fits 64 bits, so an infinite or huge limit is shown as "?".
    s.run.check(
        QStringLiteral("rules from iPhone"), taken,
        QStringLiteral("limit ") +
            (std::isfinite(limit) && std::abs(limit) < 9e15 ? whole(limit) : QStringLiteral("?")) +
            QStringLiteral(" GB"));

    // With links turned off a link is refused, and says where to turn them on.
    changeRules(s.sync, [](sync::SyncRules& each) { each.acceptLinks = false; });
    // Persisted and polled before the link is written, so the engine already refuses links when it
    // meets the request.
    s.persist();
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    // The same link under a new id: the "ready" answer to the first request lies in another status
    // file and cannot disturb this check.
    sync::SyncRequest refused = phoneRequest(sync::SyncRequest::Kind::add, s.now());
    refused.url = s.fixtureLink.toStdString();
    phoneWrites(refused, s.folder.requestFile(refused.id));
    auto refusing = wait(s.run.clock, 15, [folder, refused] {
        return statusIs(folder, refused, sync::SyncStatus::State::failed);
    });
    const bool failed = co_await std::move(refusing);
    const std::optional<sync::SyncStatus> answer = statusOf(s.folder, refused);
    s.run.check(QStringLiteral("links turned off"), failed,
                answer && answer->message ? QString::fromStdString(*answer->message)
                                          : QStringLiteral("-"));
    // Turned on again for the steps to come: servePause() may hold the folder open for a real
    // phone, whose links would otherwise be refused.
    changeRules(s.sync, [](sync::SyncRules& each) { each.acceptLinks = true; });
    s.persist();
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
}

QCoro::Task<> shareAndOrphanChecks(Stretch& s) {
    const std::optional<std::int64_t> bytes = s.sync.fileBytes(s.fixture);
    // A copy of exactly the limit fails, and so does one without a known size. The fixture's copy
    // comes from the link request in phoneRequests(), so a failure there shows up here as well.
    s.run.check(QStringLiteral("share choice"), bytes && *bytes < sync::share::copyLimit,
                QStringLiteral("zoo copy ") + (bytes ? fmtBytes(*bytes) : QStringLiteral("-")));

    // The fields look like those of a real video and the file name is built the usual way, but no
    // such file is written to the Videos area. One poll is expected to clear the record away.
    sync::SyncVideo orphan;
    orphan.id = orphanID;
    orphan.title = "Never arrived";
    orphan.duration = 60;
    orphan.file = sync::SyncFolder::filename(orphan.title, orphan.id);
    orphan.bytes = 1;
    orphan.codec = "av01";
    orphan.height = 1080;
    orphan.added = syncTime(s.now());
    orphan.reason = "test";
    phoneWrites(orphan, s.folder.metaFile(orphanID));
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    s.run.check(QStringLiteral("leftover Meta cleared"),
                !fileExists(s.folder.metaFile(orphanID)) &&
                    !s.sync.isSent(QString::fromLatin1(orphanID)),
                {});
}

// The folder held open for a real phone; what it asked for and received in
// that time is taken back and out of the library again.
QCoro::Task<> servePause(Stretch& s, double seconds) {
    // The ids known before the pause. A sent video whose id is not among them arrived while the
    // folder was held open, and only such videos are taken back.
    const QList<QString> keys = s.library.entries().keys();
    const QSet<QString> known(keys.begin(), keys.end());
    s.library.playNext({s.fixture, s.video});
    s.run.reporter.info(servingLine(rootText(s.folder), seconds));
    // Held within what a sleep can count; the line shows the asked-for time.
    const double held = std::clamp(seconds, 0.0, 9e15);
    // Rounded to whole milliseconds: 1.5 seconds gives 1500. A negative time is held at 0, and the
    // upper bound of 9e15 seconds gives 9e18 milliseconds, just below the 64-bit limit of about
    // 9.22e18.
    auto pausing = s.run.clock.sleep(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(held * 1000))));
    co_await std::move(pausing);
    QStringList names;
    for (const sync::SyncDevice& device : s.sync.devices())
        names.append(QString::fromStdString(device.name));
    s.run.reporter.info(servedLine(s.sync.videos().size(), names));
    s.library.removeFromUpNext({s.fixture, s.video});
    QStringList arrived;
    for (const sync::SyncVideo& record : s.sync.videos()) {
        const QString id = QString::fromStdString(record.id);
        if (!known.contains(id))
            arrived.append(id);
    }
    if (arrived.isEmpty())
        co_return;
    // Unmarked and polled while the library still has the entries; these are removed only
    // afterwards.
    s.sync.markUnsent(arrived);
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    s.library.remove(arrived);
}

// Takes the fixture through both sides of the removal rule: finished but next in line it must
// stay, and with the rule on and an old finish date it must go. Its finished state, its date and
// the Up Next list are noted first, so the library can be set back at the end.
QCoro::Task<> finishedChecks(Stretch& s) {
    const std::optional<LibraryEntry> kept = s.entry(s.fixture);
    const QStringList keptUpNext = s.library.org().upNext;
    // The rule below counts a single Up Next video, so the fixture has to stand at the front to be
    // the one it wants.
    s.library.playNext({s.fixture});
    changeRules(s.sync, [](sync::SyncRules& each) {
        each.upNextCount = 1;
        each.removeFinished = false;
    });
    s.persist();
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    // Only the Up Next rule keeps it wanted from here on.
    s.sync.forget(s.fixture);
    // Set while removeFinished is still off, so the check below shows that being finished is not
    // enough to remove a wanted video.
    s.library.update(s.fixture, true, [](LibraryEntry& entry) { entry.finished = true; });
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    s.run.check(QStringLiteral("finished Up Next video stays"), s.sync.isSent(s.fixture), {});

    changeRules(s.sync, [](sync::SyncRules& each) { each.removeFinished = true; });
    s.persist();
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    const Date longAgo = s.now().addingSeconds(-finishedLongAgo);
    // The date is moved back by hand, since the run cannot wait for a day to pass.
    s.library.update(s.fixture, true,
                     [longAgo](LibraryEntry& entry) { entry.finishedAt = longAgo; });
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    s.run.check(QStringLiteral("finished a day ago: removed"), !s.sync.isSent(s.fixture), {});

    // An entry that did not exist at the start goes back to unfinished and without a date.
    s.library.update(s.fixture, true, [&kept](LibraryEntry& entry) {
        entry.finished = kept ? kept->finished : false;
        entry.finishedAt = kept ? kept->finishedAt : std::nullopt;
    });
    // The list dates from before playNext(), so a fixture that was already in Up Next stays there.
    if (!keptUpNext.contains(s.fixture))
        s.library.removeFromUpNext({s.fixture});
}

QCoro::Task<> removalCheck(Stretch& s) {
    // With the Up Next and finished rules both out of play, a copy that goes now goes because of
    // markUnsent().
    changeRules(s.sync, [](sync::SyncRules& each) {
        each.upNextCount = 0;
        each.removeFinished = false;
    });
    s.persist();
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    s.sync.markUnsent({s.video, s.fixture});
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    Sync& sync = s.sync;
    const QString video = s.video;
    const QString fixture = s.fixture;
    auto waiting = wait(s.run.clock, 10, [&sync, video, fixture] {
        return !sync.isSent(video) && !sync.isSent(fixture);
    });
    const bool gone = co_await std::move(waiting);
    // Each visible name counts, whichever video it belongs to, so the test folder must hold no
    // other videos. The run's video must still be in the library: taking back a copy is not
    // deleting the video.
    const QStringList left = visibleVideoFiles(s.folder);
    s.run.check(QStringLiteral("remove from iPhone & iPad"),
                gone && left.isEmpty() && s.library.contains(s.video),
                QString::number(left.size()) + QStringLiteral(" files left"));
}

} // namespace

// The steps write, replace and remove files in the sync folder, so "1" alone is not enough: a
// folder must be named too. SelfTestRoot::prepare() decides by a like test whether ORVANE_SYNC_DIR
// is kept, so the two have to change together.
bool syncSwitch(const EnvironmentLookup& environment) {
    const std::optional<QString> folder =
        environment(QString::fromLatin1(sync::SyncFolder::overrideVariable));
    return environment(QStringLiteral("ORVANE_TEST_SYNC")) == QStringLiteral("1") && folder &&
           !folder->isEmpty();
}

std::optional<double> serveSwitch(const EnvironmentLookup& environment) {
    const std::optional<double> seconds =
        environmentNumber(environment, QStringLiteral("ORVANE_TEST_SYNC_SERVE"));
    // 2^63: the first whole number past the 64-bit range, exact in a double.
    constexpr double beyond = 9223372036854775808.0;
    // The bounds are those of the cast in whole(), through which servingLine() prints the number.
    // The lower one is strict because -2^63 itself still fits. A negative number in range passes
    // here and is held at 0 by servePause().
    if (!seconds || std::trunc(*seconds) >= beyond || std::trunc(*seconds) < -beyond)
        return std::nullopt;
    return seconds;
}

// All conditions must hold together. A copy with 200 frames passes and one with 199 fails; a
// length exactly 3 seconds off fails too. The length is compared with syncTestLimit and not with
// the video's own, because syncTests() gives the engine that limit before anything is sent.
bool sendPasses(const SentCopy& copy) {
    return copy.waited && copy.intact && copy.rms > 0.005f && copy.frames >= 200 &&
           std::abs(copy.duration - syncTestLimit) < 3;
}

QString sendDetail(const QString& codec, std::int64_t height, const SentCopy& copy,
                   std::int64_t bytes, double elapsed) {
    // One arg() call fills all seven places in a single pass, so a percent sign inside a value is
    // not taken for a place. sendChecks() passes 0 for an unknown height, which reads "0p".
    return QStringLiteral("%1 %2p \u00b7 %3s \u00b7 %4 in %5s \u00b7 %6 frames, sound %7")
        .arg(codec, QString::number(height), fixed(copy.duration, 0), fmtBytes(bytes),
             fixed(elapsed, 1), QString::number(copy.frames), fixed(copy.rms, 3));
}

// Looks only at the start of the name, so a longer form such as "avc1.64001f" passes as well. It
// judges by the codec alone and does not compare the copy with its source.
bool neverReEncoded(const QString& codec) {
    return codec.startsWith(QLatin1String("av01")) || codec.startsWith(QLatin1String("avc1"));
}

// The fraction is dropped, so 90.7 reads "for 90s". The number must fit 64 bits, which
// serveSwitch() sees to.
QString servingLine(const QString& folder, double seconds) {
    return QStringLiteral("serving ") + folder + QStringLiteral(" for ") + whole(seconds) +
           QStringLiteral("s");
}

// Two videos and the devices A and B give: served: 2 videos, ["A", "B"] devices seen. Without
// devices the brackets are empty, and quotes inside a name are not escaped.
QString servedLine(std::size_t videos, const QStringList& deviceNames) {
    QStringList quoted;
    for (const QString& name : deviceNames)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return QStringLiteral("served: ") + QString::number(videos) + QStringLiteral(" videos, [") +
           quoted.join(QStringLiteral(", ")) + QStringLiteral("] devices seen");
}

QCoro::Task<> syncTests(RunContext& run, Downloads& downloads, SyncTestInputs inputs) {
    Sync* engine = run.model.sync();
    // The caller runs this only when the sync test was asked for, so a missing engine is a failed
    // check and not a skipped group.
    if (!engine) {
        run.check(QStringLiteral("sync folder"), false, QStringLiteral("no sync engine"));
        co_return;
    }
    Sync& sync = *engine;
    // Filled in the order of the members. The last three are all strings, so a swap would compile
    // and let the steps test the wrong video.
    Stretch s{run,
              downloads,
              sync,
              run.model.library(),
              sync.folder(),
              run.video.id,
              inputs.fixtureID,
              inputs.fixtureLink()};

    // The folder, with rules that send nothing by themselves.
    sync.setTestLimit(syncTestLimit);
    changeRules(sync, [](sync::SyncRules& rules) {
        rules.upNextCount = 0;
        rules.collections.clear();
        rules.removeFinished = false;
    });
    s.persist();
    {
        auto polling = s.tick();
        co_await std::move(polling);
    }
    try {
        s.folder.create();
    } catch (const std::exception&) {
        // What the engine sees of the folder decides the check.
    }
    {
        // Lets the engine see the folder just made before available() is asked.
        auto polling = s.tick();
        co_await std::move(polling);
    }
    run.check(QStringLiteral("sync folder"), sync.available(), rootText(s.folder));

    auto sending = sendChecks(s);
    co_await std::move(sending);
    // Read right after the send: a copy in the sync folder must not show up as a download in the
    // library. A missing entry passes too.
    const std::optional<LibraryEntry> video = s.entry(s.video);
    run.check(QStringLiteral("not recorded as this Mac's download"), !video || !video->download,
              {});
    auto publishing = positionsOut(s);
    co_await std::move(publishing);
    auto importing = positionsIn(s);
    co_await std::move(importing);
    summaryChecks(s);

    // Noted before phoneRequests() brings the fixture in. Afterwards it is in the library either
    // way, and the clean-up at the end could no longer tell what to undo.
    const bool fixtureKnown = s.library.contains(s.fixture);
    const bool fixtureInWatchLater = s.inWatchLater(s.fixture);
    auto asking = phoneRequests(s);
    co_await std::move(asking);
    auto sharing = shareAndOrphanChecks(s);
    co_await std::move(sharing);

    // Placed where both copies should lie in the folder and links are accepted again, so a
    // connected phone finds something to fetch and can ask for more.
    if (const std::optional<double> seconds = serveSwitch(inputs.environment)) {
        auto serving = servePause(s, *seconds);
        co_await std::move(serving);
    }

    // Needs the fixture's copy still in the folder, so it runs before removalCheck(), which takes
    // back both copies.
    auto finishing = finishedChecks(s);
    co_await std::move(finishing);
    auto removing = removalCheck(s);
    co_await std::move(removing);

    // The fixture leaves the library as it came; the folder keeps the
    // phone's requests and the answers to them.
    if (!fixtureKnown)
        s.library.remove(s.fixture);
    else if (!fixtureInWatchLater)
        s.library.removeFromCollection({s.fixture}, Library::watchLaterID());
    // Lifted only after the last step, so the copies of the whole stretch were made under the
    // limit. The sync rules are not set back here and stay as the steps left them.
    sync.setTestLimit(std::nullopt);
}

} // namespace SelfTest
} // namespace orvane
