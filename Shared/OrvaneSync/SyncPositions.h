// One device's playback positions ("Positions"/<device>.json) and the merge
// that picks, for each video, the newest position any device reported.
#pragma once

#include "SyncTime.h"

#include <map>
#include <string>
#include <vector>

namespace orvane::sync {

struct SyncPosition {
    double position = 0; // seconds from the start of the video
    bool finished = false;
    SyncTime at{}; // when the position was last set on that device

    static SyncPosition fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncPosition&) const = default;
};

struct SyncPositions {
    std::string device; // the writer's id, also the file's stem
    std::string name;   // the writer's display name
    SyncTime updated{};
    std::map<std::string, SyncPosition> items; // by video id

    static SyncPositions fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncPositions&) const = default;
};

// The newest position of one video across devices, with where it came from.
struct ResumePoint {
    SyncPosition position;
    std::string device;
    std::string deviceName;

    bool operator==(const ResumePoint&) const = default;
};

namespace Positions {

// For each video id, the position with the latest `at`; on equal times the
// file earlier in the list keeps it; a position not after distantPast is
// never chosen.
std::map<std::string, ResumePoint> newest(const std::vector<SyncPositions>& files);

} // namespace Positions

} // namespace orvane::sync
