// The metadata record of one video copy in the sync folder's "Videos" area,
// kept in "Meta" as <id>.json, with the video's chapter marks.
#pragma once

#include "SyncTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::sync {

struct SyncChapter {
    double start = 0; // seconds from the start of the video
    std::string title;

    static SyncChapter fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncChapter&) const = default;
};

struct SyncVideo {
    std::string id; // the video key; the stem of its files in "Meta"
    std::string title;
    std::string channel;
    double duration = 0; // seconds
    std::vector<SyncChapter> chapters;
    std::string file;       // the copy's name in "Videos"
    std::int64_t bytes = 0; // the copy's size
    std::string codec;      // of the copy's video track
    std::optional<std::int64_t> height;
    SyncTime added{};
    std::string reason;              // why it was sent, for the user
    std::optional<std::string> page; // the web page of a video from another site

    // A video of the video site itself, which has no page address.
    bool isYouTube() const { return !page.has_value(); }

    static SyncVideo fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncVideo&) const = default;
};

} // namespace orvane::sync
