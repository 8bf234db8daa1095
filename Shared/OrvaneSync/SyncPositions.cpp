/*
 * Converts playback positions to and from JSON and merges the files of several devices into one
 * resume point per video. The merge works on decoded records and compares their times, without
 * looking at the clock.
 */
#include "SyncPositions.h"

#include "SyncCodecs.h"

namespace orvane::sync {

SyncPosition SyncPosition::fromJson(const json::ObjectReader& reader) {
    return {
        .position = reader.required<double, NumberCodec>("position"),
        .finished = reader.required<bool>("finished"),
        .at = reader.required<SyncTime, SyncTimeCodec>("at"),
    };
}

void SyncPosition::toJson(json::ObjectWriter& writer) const {
    writer.set<double, NumberCodec>("position", position);
    writer.set("finished", finished);
    writer.set<SyncTime, SyncTimeCodec>("at", at);
}

// The map keys are video ids and go through PlainKeyMapCodec; the entries are SyncPosition
// objects.
SyncPositions SyncPositions::fromJson(const json::ObjectReader& reader) {
    return {
        .device = reader.required<std::string, PlainNameCodec>("device"),
        .name = reader.required<std::string>("name"),
        .updated = reader.required<SyncTime, SyncTimeCodec>("updated"),
        .items =
            reader.required<std::map<std::string, SyncPosition>, PlainKeyMapCodec<SyncPosition>>(
                "items"),
    };
}

void SyncPositions::toJson(json::ObjectWriter& writer) const {
    writer.set("device", device);
    writer.set("name", name);
    writer.set<SyncTime, SyncTimeCodec>("updated", updated);
    writer.set("items", items);
}

std::map<std::string, ResumePoint> Positions::newest(const std::vector<SyncPositions>& files) {
    std::map<std::string, ResumePoint> newest;
    for (const SyncPositions& file : files)
        for (const auto& [id, position] : file.items) {
            const auto current = newest.find(id);
            // A video not seen yet starts from distantPast, so its first position needs no
            // separate case.
            const SyncTime latest =
                current == newest.end() ? distantPast : current->second.position.at;
            // Strictly later wins: with times 10:00, 12:00 and 12:00 in three files, the second
            // file's position is kept. How far the video was played and whether it finished play
            // no part.
            if (position.at > latest)
                newest.insert_or_assign(id, ResumePoint{position, file.device, file.name});
        }
    return newest;
}

} // namespace orvane::sync
