// The engine's exchange with the other devices: playback positions both
// ways, the library summary, this desktop's device record, and the files and
// links the share menu hands out.
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "OrvaneSync/SyncIO.h"
#include "Platform/Async/Clock.h"
#include "Platform/CloudPublisher/CloudPublisher.h"
#include "Platform/Json/Json.h"
#include "Resolver/ResolverError.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"
#include "Sync/VideosArea.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

using sync::SyncIO;

namespace {

QString wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::abs(seconds) >= 9e18)
        return QStringLiteral("?");
    return QString::number(static_cast<long long>(std::trunc(seconds)));
}

} // namespace

// Drops this desktop's own file and positions dated too far ahead, lets Positions::newest pick one
// point per video, then takes a point into the library when it is later than the entry and really
// changes it. The points taken also go into remote_, which tells the views where a position came
// from.
void Sync::importPositions(const std::vector<sync::SyncPositions>& files) {
    // Peers' clocks may run a little ahead of this one, so dates up to positionLead seconds from
    // now still count.
    const Date latest = clock_.now().addingSeconds(positionLead);
    std::vector<sync::SyncPositions> others;
    for (sync::SyncPositions file : files) {
        if (QString::fromStdString(file.device) == deviceID_)
            continue;
        // A position dated in the future would win over every later one.
        std::erase_if(file.items, [&](const auto& item) {
            return SyncTimes::toDate(item.second.at) > latest;
        });
        others.push_back(std::move(file));
    }
    // Changes gather in a copy, so remote_ is replaced in one go and remoteChanged is emitted at
    // most once per call.
    std::map<QString, sync::ResumePoint> remote = remote_;
    for (auto [key, point] : sync::Positions::newest(others)) {
        const QString id = QString::fromStdString(key);
        const auto entry = library_.entry(id);
        // A playing video is left alone, as an older position from elsewhere would pull against
        // the one the player is at.
        if (!entry || isPlaying_(id))
            continue;
        const Date at = SyncTimes::toDate(point.position.at);
        // The second of margin absorbs the loss between the library's seconds and the records'
        // milliseconds. With an entry watched at 100.0, a point at 100.8 is passed over and one at
        // 101.5 is taken.
        if (!(at > entry->lastWatched.addingSeconds(1)))
            continue;
        // Within the video: a peer's position is outside input.
        const double duration = entry->meta.duration > 0 ? entry->meta.duration
                                                         : std::numeric_limits<double>::max();
        // In a 600 second video 700 becomes 600 and -5 becomes 0. Where the duration is not known,
        // only the lower end binds.
        point.position.position = std::clamp(point.position.position, 0.0, duration);
        // A shift of a second or less with the same finished state leaves the entry as it is,
        // lastWatched included: 120.0 against 120.6 changes nothing.
        const bool moved = std::abs(point.position.position - entry->position) > 1;
        if (!moved && point.position.finished == entry->finished)
            continue;
        Log::info(QStringLiteral("iCloud: ") + id + QStringLiteral(" at ") +
                  wholeSeconds(point.position.position) + QStringLiteral("s from ") +
                  SyncTimes::plainName(QString::fromStdString(point.deviceName)));
        library_.update(id, true, [&](LibraryEntry& changed) {
            changed.position = point.position.position;
            changed.finished = point.position.finished;
            changed.lastWatched = at;
            changed.unstarted = std::nullopt;
        });
        remote[id] = point;
    }
    // Also compared by value, so a run that took nothing new stays silent.
    if (remote != remote_) {
        remote_ = std::move(remote);
        emit remoteChanged();
    }
}

// Writes one file with the positions of the videos in videos_, leaving out those the library does
// not hold and those neither begun nor finished.
void Sync::exportPositions() {
    sync::SyncPositions mine;
    mine.device = deviceID_.toStdString();
    mine.name = deviceName_.toStdString();
    // The file's time is that of its newest item and not the present, so unchanged positions give
    // an unchanged record. With no items it stays at distantPast.
    mine.updated = sync::distantPast;
    for (const sync::SyncVideo& record : videos_) {
        const auto entry = library_.entry(QString::fromStdString(record.id));
        if (!entry || (entry->position <= 0 && !entry->finished))
            continue;
        sync::SyncPosition item;
        // Kept to a tenth of a second: 83.4567 becomes 834.567, rounds to 835 and is stored as
        // 83.5.
        item.position = std::round(entry->position * 10) / 10;
        item.finished = entry->finished;
        item.at = SyncTimes::toSyncTime(entry->lastWatched);
        mine.updated = std::max(mine.updated, item.at);
        mine.items[record.id] = item;
    }
    // The job holds its own copies of the record and the path and reads nothing from this object.
    onFolder([mine, file = folder_.positionsFile(mine.device)] {
        SyncIO::write(mine, file);
        return true;
    });
}

// Builds the whole summary afresh from the library and hands it to onFolder only when something
// besides its time differs from the one last written.
void Sync::writeLibrary() {
    sync::SyncLibrary summary;
    for (const QString& id : library_.org().upNext)
        summary.upNext.push_back(id.toStdString());
    for (const VideoCollection& collection : library_.org().collections) {
        sync::SyncLibrary::Collection item;
        item.id = json::uuidText(collection.id).toStdString();
        item.name = collection.name.toStdString();
        for (const QString& id : collection.videos)
            item.videos.push_back(id.toStdString());
        summary.collections.push_back(std::move(item));
    }
    summary.rules = saved_.rules;
    summary.mac = deviceName_.toStdString();
    summary.updated = SyncTimes::toSyncTime(clock_.now());
    if (lastLibrary_) {
        // The time differs from call to call, so it is made equal in a copy before comparing;
        // otherwise an unchanged library would be written again each time.
        sync::SyncLibrary last = *lastLibrary_;
        last.updated = summary.updated;
        if (last == summary)
            return;
    }
    onFolder(
        [summary, file = folder_.library()] {
            SyncIO::write(summary, file);
            return true;
        },
        // Taken only once written, so that a failed write is tried again.
        [summary](Sync& sync, bool done) {
            if (done)
                sync.lastLibrary_ = summary;
        });
}

// Writes the list of videos and the time this desktop was last seen. A changed list is written at
// once; an unchanged one only once 60 seconds have passed, so that the seen time moves on.
void Sync::writeDevice() {
    std::vector<std::string> ids;
    for (const sync::SyncVideo& record : videos_)
        ids.push_back(record.id);
    // Sorted so that a different order in videos_ does not count as a change below.
    std::sort(ids.begin(), ids.end());
    const Date now = clock_.now();
    if (lastDevice_ && lastDevice_->second == ids && now.secondsSince(lastDevice_->first) < 60)
        return;
    sync::SyncDevice record;
    record.id = deviceID_.toStdString();
    record.name = deviceName_.toStdString();
    record.kind = sync::SyncDevice::Kind::mac;
    record.seen = SyncTimes::toSyncTime(now);
    record.downloaded = ids;
    onFolder(
        [record, file = folder_.deviceFile(record.id)] {
            SyncIO::write(record, file);
            return true;
        },
        [now, ids](Sync& sync, bool done) {
            // The time kept is the one in the record's seen field, not the moment the write ended.
            // After a failure the old pair stays, so the next call does not wait.
            if (done)
                sync.lastDevice_ = std::pair{now, ids};
        });
}

// ---- Files and links --------------------------------------------------------------

std::optional<QString> Sync::file(const QString& id) const {
    // A downloaded file comes before the copy in the sync folder.
    if (const auto local = Downloads::localFile(library_, id))
        return local;
    if (const auto record = video(id)) {
        // A record alone is not enough: the file may not have arrived in the folder yet, and then
        // there is no path to give.
        if (VideosArea(folder_.videos()).has(record->file))
            return QString::fromStdString(folder_.video(record->file).string());
    }
    return std::nullopt;
}

std::optional<std::int64_t> Sync::fileBytes(const QString& id) const {
    const auto path = file(id);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    // Checked here because QFileInfo reports size 0 for a missing file, which would pass for an
    // empty one.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return static_cast<std::int64_t>(info.size());
}

QUrl Sync::iCloudLink(const QString& id) const {
    const auto record = video(id);
    if (!record)
        throw ResolverError::failed(
            QStringLiteral("Send it to iPhone & iPad first; the link points at the iCloud copy."));
    // The link is asked to last 30 days: 30 * 86400 = 2592000 seconds.
    return publisher_.publish(QString::fromStdString(folder_.video(record->file).string()),
                              clock_.now().addingSeconds(2592000));
}

} // namespace orvane
