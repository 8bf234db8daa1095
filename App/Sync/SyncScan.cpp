/*
 * Gathers one snapshot of the shared folder by value, so a caller can take the result without
 * touching the disk again. The scan stops early when the root is missing; otherwise it tries to
 * create the areas, does the first-poll clean-up and then reads area by area. Each area's list is
 * built locally and assigned only once complete, so an area that could not be read stays none
 * instead of looking empty. Work at the root and in the Videos area goes through open directory
 * descriptors, and names refused for size are collected across the areas.
 */
#include "Sync/SyncScan.h"

#include "OrvaneSync/CoordinatedFolder.h"
#include "OrvaneSync/SyncIO.h"
#include "Posix/UniqueFd.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

using sync::SyncIO;
namespace fs = std::filesystem;

constexpr const char* oldLockName = ".orvane-sync.lock";

void capInPlace(std::string& text, int maxCharacters) {
    text = cappedText(text, maxCharacters);
}

// An absent text stays absent; it does not become an empty string.
void capInPlace(std::optional<std::string>& text, int maxCharacters) {
    if (text)
        capInPlace(*text, maxCharacters);
}

// The area name becomes the prefix in the oversized list, as in "Meta/x.json". None from the
// underlying read is passed on unchanged, so callers can tell it from an area without records.
template <class T>
std::optional<std::vector<sync::NamedRecord<T>>>
readArea(const fs::path& area, const char* areaName, std::vector<std::string>& oversized) {
    auto read = SyncIO::readArea<T>(area);
    if (!read)
        return std::nullopt;
    for (const std::string& name : read->oversized)
        oversized.push_back(std::string(areaName) + "/" + name);
    return std::move(read->records);
}

// The regular file name of the root, bounded; none for anything else.
std::optional<std::string> readAtRoot(const sync::SyncFolder& folder, const char* name) {
    // There is no O_NOFOLLOW here, so a root reached through a link still opens; only the entries
    // below it are refused as links.
    const posix::UniqueFd root(
        ::open(folder.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return std::nullopt;
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO under that name from
    // blocking the worker before the type is checked.
    const posix::UniqueFd file(
        ::openat(root.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // The type and size come from the open descriptor, so they describe the very file that is read
    // even if the name is replaced meanwhile. The size is compared before the buffer is allocated.
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > SyncIO::maxRecordBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        // An end of file or a read error ends the loop. The bytes read so far are kept, and the
        // resize below cuts off the unfilled rest.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

void removeAtRoot(const sync::SyncFolder& folder, const std::string& relative) {
    const posix::UniqueFd root(
        ::open(folder.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return;
    // For "Videos/.orvane-sync.lock" the Videos folder is opened first, without following a link,
    // and the last part is removed inside it. An area that is missing or is a link is skipped.
    const fs::path path(relative);
    if (path.has_parent_path()) {
        const posix::UniqueFd area(::openat(root.get(), path.parent_path().c_str(),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (area)
            ::unlinkat(area.get(), path.filename().c_str(), 0);
        return;
    }
    ::unlinkat(root.get(), relative.c_str(), 0);
}

// Which of the names (and their placeholders) are files in the Videos area;
// none when the area stays locked.
std::optional<std::vector<bool>> presence(const sync::SyncFolder& folder,
                                          const std::vector<std::string>& names) {
    // The two failures mean different things: a busy folder gives none, so the caller leaves the
    // video list unset, while another system error gives false for each name, so the videos are
    // listed as not present.
    try {
        const sync::CoordinatedFolder area(folder.videos(),
                                           sync::CoordinatedFolder::Access::reading);
        std::vector<bool> present;
        present.reserve(names.size());
        const auto isFile = [&](const std::string& name) {
            struct stat info {};
            return ::fstatat(area.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(info.st_mode);
        };
        // The plain-name test comes first because the name is from a record and is about to be
        // resolved against the area's descriptor. For "a.mp4" the files looked for are "a.mp4" and
        // ".a.mp4.icloud". One result is pushed per name, which keeps the indexes aligned with the
        // input.
        for (const std::string& name : names)
            present.push_back(sync::isPlainName(name) &&
                              (isFile(name) || isFile("." + name + ".icloud")));
        return present;
    } catch (const sync::FolderBusy&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::vector<bool>(names.size(), false);
    }
}

} // namespace

// Each round steps over one lead byte and the continuation bytes (10xxxxxx) after it, so the count
// is of code points. With "aéb" and a limit of 2, the position goes from 0 to 1 and then to 3, and
// the result is the three bytes of "aé". A limit of zero gives an empty text.
std::string cappedText(const std::string& text, int maxCharacters) {
    std::size_t at = 0;
    for (int count = 0; at < text.size() && count < maxCharacters; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at >= text.size() ? text : text.substr(0, at);
}

SyncScan SyncScan::read(const sync::SyncFolder& folder, bool firstPoll) {
    SyncScan scan;
    scan.exists = folder.exists();
    if (!scan.exists)
        return scan;
    // A failed creation does not end the scan; the reads below still run and settle the result for
    // each area.
    try {
        folder.create();
    } catch (const std::exception&) {
    }
    if (firstPoll) {
        scan.legacyState = readAtRoot(folder, legacyStateName);
        struct stat info {};
        // The name is examined without following a link, so a dangling link counts as found
        // although the read above returned nothing for it.
        scan.legacyFound =
            ::fstatat(AT_FDCWD, (folder.root() / legacyStateName).c_str(), &info,
                      AT_SYMLINK_NOFOLLOW) == 0;
        removeAtRoot(folder, oldLockName);
        for (const char* area : {"Videos", "Meta", "Positions", "Devices", "Requests", "Status"})
            removeAtRoot(folder, std::string(area) + "/" + oldLockName);
    }

    if (auto records = readArea<sync::SyncVideo>(folder.meta(), "Meta", scan.oversized)) {
        std::vector<Video> videos;
        std::vector<std::string> files;
        for (auto& named : *records) {
            // A record names the video of its own file, or it is none.
            if (named.name != named.record.id + ".json")
                continue;
            capInPlace(named.record.title, maxTitleCharacters);
            capInPlace(named.record.channel, maxTitleCharacters);
            capInPlace(named.record.reason, maxTitleCharacters);
            capInPlace(named.record.page, maxLinkBytes);
            // The file names are collected in step with the videos, since the presence results are
            // matched back by index.
            files.push_back(named.record.file);
            videos.push_back({std::move(named.record), false});
        }
        if (const auto present = presence(folder, files)) {
            for (std::size_t i = 0; i < videos.size(); ++i)
                videos[i].present = (*present)[i];
            scan.videos = std::move(videos);
        }
    }

    if (auto records = readArea<sync::SyncDevice>(folder.devices(), "Devices", scan.oversized)) {
        std::vector<sync::SyncDevice> devices;
        for (auto& named : *records) {
            capInPlace(named.record.name, maxNameCharacters);
            devices.push_back(std::move(named.record));
        }
        scan.devices = std::move(devices);
    }

    auto requests = readArea<sync::SyncRequest>(folder.requests(), "Requests", scan.oversized);
    auto statuses = readArea<sync::SyncStatus>(folder.status(), "Status", scan.oversized);
    // Both lists are needed: without the statuses, a request that was already answered would
    // appear as unanswered.
    if (requests && statuses) {
        std::map<std::string, sync::SyncStatus::State> answered;
        for (const auto& named : *statuses)
            answered.emplace(named.name, named.record.state);
        std::vector<Request> list;
        for (auto& named : *requests) {
            capInPlace(named.record.deviceName, maxNameCharacters);
            Request request{named.name, std::move(named.record), std::nullopt};
            // The answer is looked up by the id inside the request, not by the request's own file
            // name: an id with the text "A1" matches the status file "A1.json".
            if (const auto it = answered.find(request.record.id.text() + ".json");
                it != answered.end())
                request.answered = it->second;
            list.push_back(std::move(request));
        }
        scan.requests = std::move(list);
    }

    if (auto records =
            readArea<sync::SyncPositions>(folder.positions(), "Positions", scan.oversized)) {
        std::vector<sync::SyncPositions> positions;
        for (auto& named : *records) {
            capInPlace(named.record.name, maxNameCharacters);
            positions.push_back(std::move(named.record));
        }
        scan.positions = std::move(positions);
    }
    return scan;
}

void SyncScan::removeLegacyState(const sync::SyncFolder& folder) {
    removeAtRoot(folder, legacyStateName);
}

} // namespace orvane
