// What one poll reads of the sync folder, gathered on a worker so that the
// window's thread never waits on the folder: the video records with whether
// their files are there, the other devices, the requests with the state of
// their answers, the positions, and the files refused for their size. Every
// text that came from a peer is cut to its bound here.
#pragma once

#include "OrvaneSync/SyncDevice.h"
#include "OrvaneSync/SyncFolder.h"
#include "OrvaneSync/SyncPositions.h"
#include "OrvaneSync/SyncRequest.h"
#include "OrvaneSync/SyncStatus.h"
#include "OrvaneSync/SyncVideo.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One request read by a poll.
struct SyncScanRequest {
    std::string file; // the name it was stored under
    sync::SyncRequest record;
    std::optional<sync::SyncStatus::State> answered; // the state of its status file
};

struct SyncScan {
    // Bounds of the texts a peer writes.
    static constexpr int maxLinkBytes = 8 * 1024;
    static constexpr int maxNameCharacters = 200;
    static constexpr int maxTitleCharacters = 500;

    struct Video {
        sync::SyncVideo record;
        bool present = false; // its file or its placeholder is in Videos
    };
    using Request = SyncScanRequest;

    bool exists = false;
    // Each list is none when its area could not be locked in time: the poll
    // then leaves what it derives from that area as it was.
    std::optional<std::vector<Video>> videos;
    std::optional<std::vector<sync::SyncDevice>> devices; // every device, this one too
    std::optional<std::vector<Request>> requests;
    std::optional<std::vector<sync::SyncPositions>> positions;
    // "<area>/<file>" of every record refused for its size.
    std::vector<std::string> oversized;
    // The bytes of a state file an earlier version kept in the shared
    // folder, read on the first poll when found (a regular file, bounded).
    std::optional<std::string> legacyState;
    // Something stands at that name on the first poll (a link, say), read
    // or not: it is removed.
    bool legacyFound = false;

    // Creates the areas and reads them; on the first poll of a run also the
    // legacy state, and it removes the lock files earlier versions left in
    // the root and the areas (they would be synced to every device). Blocks:
    // for a worker.
    static SyncScan read(const sync::SyncFolder& folder, bool firstPoll);

    // The name of the state file an earlier version kept at the root.
    static constexpr const char* legacyStateName = ".mac-state.json";
    // Removes that file through the root's descriptor (a link is removed
    // itself, never followed). Blocks.
    static void removeLegacyState(const sync::SyncFolder& folder);
};

// The first maxCharacters characters of UTF-8 text (never cutting one apart).
std::string cappedText(const std::string& text, int maxCharacters);

} // namespace orvane
