// The phones' requests and the desktop's answers: each request read from
// "Requests" is carried out once and answered with a status of the same id,
// which then follows the request's videos until they are all in the folder.
#include "Library/Library.h"
#include "Library/Log.h"
#include "OrvaneSync/SyncIO.h"
#include "Platform/Async/Clock.h"
#include "Resolver/ResolverError.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"

#include <QTimer>
#include <QUuid>
#include <cmath>
#include <filesystem>

namespace orvane {

using sync::SyncIO;
using sync::SyncRequest;
using sync::SyncStatus;

namespace {

// The one text form of an id under which the working, finished, last-status and saved maps are all
// keyed. updateStatuses() parses it back into an id, so it must stay a form that Uuid::parse
// accepts.
QString keyOf(const sync::Uuid& id) {
    return QString::fromStdString(id.text());
}

QString kindWord(SyncRequest::Kind kind) {
    switch (kind) {
    case SyncRequest::Kind::add:
        return QStringLiteral("add");
    case SyncRequest::Kind::rules:
        return QStringLiteral("rules");
    case SyncRequest::Kind::send:
        return QStringLiteral("send");
    case SyncRequest::Kind::unsend:
        return QStringLiteral("unsend");
    }
    return {};
}

} // namespace

// Goes through everything the scan read, on each call. The checks run from cheapest to settle to
// most work: expired, finished here, answered already, under way, over a limit. Only what passes
// them all is carried out, so seeing the same request again does not repeat its work.
void Sync::handleRequests(const std::vector<SyncScan::Request>& requests) {
    std::vector<SyncRequest> incoming;
    for (const SyncScan::Request& read : requests) {
        const QString key = keyOf(read.record.id);
        // Only requests already being added or followed count as incoming at this point. An add
        // accepted further down joins the list there.
        if (saved_.requests.contains(key) || working_.contains(key))
            incoming.push_back(read.record);
    }
    setIncoming(std::move(incoming));

    const Date now = clock_.now();
    const sync::SyncTime cutoff = SyncTimes::toSyncTime(now.addingSeconds(-requestLifetime));
    bool expiredTracked = false;
    int carriedOut = 0;
    std::vector<std::filesystem::path> expired;
    for (const SyncScan::Request& read : requests) {
        const SyncRequest& request = read.record;
        const QString key = keyOf(request.id);
        // Age is judged before anything else, so an expired request is dropped even while its add
        // is still running.
        if (request.created < cutoff) {
            // The file it was read from goes too: a request stored under
            // another name (or its id in lower case) would stay for ever.
            expired.push_back(folder_.requests() / read.file);
            if (read.file != request.id.text() + ".json")
                expired.push_back(folder_.requestFile(request.id));
            expired.push_back(folder_.statusFile(request.id));
            // Nothing of an expired request is followed any longer: a status
            // written for it later would outlive its request.
            if (saved_.requests.contains(key)) {
                changeSaved([&](Saved& saved) { saved.requests.erase(key); });
                expiredTracked = true;
            }
            // This also cancels a running add in effect: runAdd() looks for its key here after
            // waiting and drops its result when the key is gone.
            working_.remove(key);
            lastStatus_.erase(key);
            finished_.erase(key);
            continue;
        }
        // A request with a final answer is not carried out again. If no status of it has been
        // recorded as written, the answer is handed over once more.
        if (const auto done = finished_.find(key); done != finished_.end()) {
            if (!lastStatus_.contains(key))
                status(done->second);
            continue;
        }
        // Only a final answer settles a request. One last answered as working, but neither being
        // added nor followed now, goes on and is started again.
        if (read.answered == SyncStatus::State::ready || read.answered == SyncStatus::State::failed)
            continue;
        // The two sets are the two stages of an add: first its link is being resolved, then its
        // videos are followed by updateStatuses().
        if (working_.contains(key) || saved_.requests.contains(key))
            continue;
        // A phone that writes thousands of requests is served a few at a
        // time; and only a few links are resolved at once.
        if (carriedOut >= requestsPerPoll)
            continue;
        const bool resolves = request.kind == SyncRequest::Kind::add && saved_.rules.acceptLinks;
        // Skips this add without ending the loop or using up a turn, so rules, send and unsend
        // requests behind it are still served. The add comes round again with a later scan.
        if (resolves && working_.size() >= addsAtOnce)
            continue;
        ++carriedOut;
        const QString from = SyncTimes::plainName(QString::fromStdString(request.deviceName));
        Log::info(QStringLiteral("iCloud: request ") + kindWord(request.kind) +
                  QStringLiteral(" from ") + from);

        SyncStatus answer;
        answer.id = request.id;
        answer.updated = SyncTimes::toSyncTime(now);
        switch (request.kind) {
        case SyncRequest::Kind::add:
            // The link serves as the title until the videos are known.
            answer.title = request.url;
            if (saved_.rules.acceptLinks) {
                answer.state = SyncStatus::State::working;
                // The key must be in the set before the add starts, because runAdd() gives up when
                // it does not find it there.
                working_.insert(key);
                std::vector<SyncRequest> withIt = incoming_;
                withIt.push_back(request);
                setIncoming(std::move(withIt));
                startAdd(request);
            } else {
                answer.state = SyncStatus::State::failed;
                answer.message = "Turned off in Orvane on " + deviceName_.toStdString();
            }
            break;
        case SyncRequest::Kind::rules:
            // A request without rules changes nothing but is still answered, so that it does not
            // come back on every scan. The rules received pass through safeRules() together with
            // the current ones and are not taken as they are.
            if (request.rules) {
                const sync::SyncRules rules = safeRules(*request.rules, saved_.rules);
                changeSaved([&](Saved& saved) { saved.rules = rules; });
                persist();
            }
            answer.state = SyncStatus::State::ready;
            answer.title = "Rules changed";
            break;
        case SyncRequest::Kind::send:
            // As with the rules, a request that names no video is simply answered as ready, with
            // an empty list.
            if (request.video) {
                markSent({QString::fromStdString(*request.video)},
                         QStringLiteral("Sent from ") + from);
                answer.videos = {*request.video};
            }
            answer.state = SyncStatus::State::ready;
            break;
        case SyncRequest::Kind::unsend:
            if (request.video) {
                markUnsent({QString::fromStdString(*request.video)});
                answer.videos = {*request.video};
            }
            answer.state = SyncStatus::State::ready;
            break;
        }
        // Final answers are remembered as well as written. Of the four kinds, only an accepted add
        // is still open here.
        if (answer.state == SyncStatus::State::ready || answer.state == SyncStatus::State::failed)
            finish(answer);
        else
            status(answer);
    }
    // The files are removed in one job after the loop. It gets its own copy of the paths, as the
    // local list ends with this method.
    if (!expired.empty())
        onFolder([expired] {
            for (const std::filesystem::path& file : expired)
                SyncIO::remove(file);
            return true;
        });
    // Saved once for all expired requests, not once for each.
    if (expiredTracked)
        persist();
}

// Works out a fresh answer for each followed request from where its videos stand now. The cases
// are tried in a fixed order: all there, one failed, one being sent, none coming any more, and
// otherwise waiting. The first two and the fourth are final and end the following.
void Sync::updateStatuses() {
    // A copy, because the loop erases finished requests from the saved map while it is still
    // walking through them.
    const std::map<QString, QStringList> tracked = saved_.requests;
    bool changed = false;
    for (const auto& [key, ids] : tracked) {
        const auto id = sync::Uuid::parse(key.toStdString());
        if (!id)
            continue;
        SyncStatus answer;
        answer.id = *id;
        answer.updated = SyncTimes::toSyncTime(clock_.now());
        for (const QString& video : ids)
            answer.videos.push_back(video.toStdString());
        if (ids.size() == 1) {
            if (const auto entry = library_.entry(ids.front()))
                answer.title = entry->meta.title.toStdString();
        } else if (ids.size() > 1) {
            answer.title = QString::number(ids.size()).toStdString() + " videos";
        }

        // Videos already sent drop out here, so the rest of the method looks only at what still
        // has to arrive. A request without any videos has nothing missing and is ready at once.
        QStringList missing;
        for (const QString& video : ids)
            if (!isSent(video))
                missing.append(video);
        // One failed video fails the whole request, even while others of it are still queued.
        const auto failedID =
            std::find_if(missing.begin(), missing.end(),
                         [this](const QString& v) { return failed_.contains(v); });
        const auto sendingID = std::find_if(missing.begin(), missing.end(),
                                            [this](const QString& v) { return sending_ == v; });
        const auto queued = [this](const QString& v) {
            return std::find_if(queue_.begin(), queue_.end(),
                                [&](const Want& want) { return want.id == v; });
        };
        bool finished = false;
        if (missing.isEmpty()) {
            answer.state = SyncStatus::State::ready;
            finished = true;
        } else if (failedID != missing.end()) {
            answer.state = SyncStatus::State::failed;
            answer.message = failed_.at(*failedID).toStdString();
            finished = true;
        } else if (sendingID != missing.end()) {
            const auto p = progress(*sendingID);
            const double raw = p.value_or(0);
            // Rounded to twentieths, so that status() sees an equal record and writes nothing for
            // small steps: 0.36 and 0.37 both become 0.35.
            answer.fraction = std::round(raw * 20) / 20;
            answer.state =
                raw >= 0.95 ? SyncStatus::State::sending : SyncStatus::State::downloading;
        } else if (std::none_of(missing.begin(), missing.end(),
                                [&](const QString& v) { return queued(v) != queue_.end(); })) {
            // None of its videos can arrive any more (taken back, or left
            // the library): waiting would never end.
            answer.state = SyncStatus::State::failed;
            answer.message = "Taken back on the Mac";
            finished = true;
        } else {
            answer.state = SyncStatus::State::working;
            // Gives the reason of the first held video in the request's order. If none is held,
            // the plain waiting message below is used.
            for (const QString& video : ids) {
                const auto want = queued(video);
                if (want != queue_.end() && want->held) {
                    answer.message = want->held->toStdString();
                    break;
                }
            }
            if (!answer.message)
                answer.message = "Waiting its turn";
        }
        if (finished)
            finish(answer);
        else
            status(answer);
        if (finished) {
            // The request is no longer followed after this. Its answer stays in finished_, which
            // keeps handleRequests() from carrying it out again.
            changeSaved([&](Saved& saved) { saved.requests.erase(key); });
            changed = true;
        }
    }
    if (changed)
        persist();
}

// Writes a status only when it says something new, so it can be called on every poll. The texts
// are capped before the comparison, because the record kept from last time is the capped one.
void Sync::status(const SyncStatus& asked) {
    // A link of a peer's request is its title: the answer stays small.
    SyncStatus record = asked;
    if (record.title)
        record.title = cappedText(*record.title, SyncScan::maxTitleCharacters);
    if (record.message)
        record.message = cappedText(*record.message, SyncScan::maxTitleCharacters);
    const QString key = keyOf(record.id);
    const auto last = lastStatus_.find(key);
    if (last != lastStatus_.end()) {
        SyncStatus previous = last->second;
        // The time differs on every call, so it is levelled before comparing. Otherwise each poll
        // would write the file again.
        previous.updated = record.updated;
        if (previous == record)
            return;
    }
    onFolder(
        [record, file = folder_.statusFile(record.id)] {
            try {
                SyncIO::write(record, file);
                return true;
            } catch (const std::exception& error) {
                Log::error(QStringLiteral("iCloud: a status could not be written: ") +
                           QString::fromStdString(error.what()));
                return false;
            }
        },
        // Taken only once written: a failed write is tried again next poll.
        [key, record](Sync& sync, bool done) {
            if (done)
                sync.lastStatus_[key] = record;
        });
}

// The answer is remembered before the write is handed over, so the request counts as settled while
// the write is still pending.
void Sync::finish(const SyncStatus& record) {
    finished_[keyOf(record.id)] = record;
    status(record);
}

// ---- The add task -----------------------------------------------------------------

void Sync::startAdd(const SyncRequest& request) {
    // The zero timer starts the add only once control is back in the event loop, so
    // handleRequests() finishes its pass first. The request is copied, since the caller's list
    // will be gone by then.
    QTimer::singleShot(0, this, [self = QPointer<Sync>(this), request] { runAdd(self, request); });
}

// Takes a guarded pointer and the request by value: both live in the coroutine's frame and stay
// valid across the wait, where a plain this or a reference might not.
QCoro::Task<> Sync::runAdd(QPointer<Sync> self, SyncRequest request) {
    if (!self)
        co_return;
    const QString key = keyOf(request.id);
    QStringList ids;
    std::exception_ptr error;
    try {
        ids = co_await self->add(request);
    } catch (...) {
        // The error is only kept here and dealt with below, so that success and failure both pass
        // the same check that the engine and the request still exist.
        error = std::current_exception();
    }
    // The engine may be gone, or the request expired while it was added.
    if (!self || !self->working_.contains(key))
        co_return;
    // Nothing is awaited from here on, so the key moves from this set to the finished or followed
    // ones without a scan in between that would find it in none and start the add again.
    self->working_.remove(key);
    if (error) {
        SyncStatus answer;
        answer.id = request.id;
        answer.state = SyncStatus::State::failed;
        answer.title = request.url;
        answer.message = Resolver::friendly(error).toStdString();
        answer.updated = SyncTimes::toSyncTime(self->clock_.now());
        self->finish(answer);
    } else {
        self->changeSaved([&](Saved& saved) { saved.requests[key] = ids; });
        self->markSent(ids, QStringLiteral("Asked for from ") +
                                SyncTimes::plainName(QString::fromStdString(request.deviceName)));
    }
    self->persist();
    self->tick();
}

} // namespace orvane
