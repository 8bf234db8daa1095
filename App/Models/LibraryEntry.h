// One video in the library and everything remembered about it; the records
// of library.json.
#pragma once

#include "Models/Bookmark.h"
#include "Models/CaptionTrack.h"
#include "Models/DownloadInfo.h"
#include "Models/Storyboard.h"
#include "Models/StreamRef.h"
#include "Models/VideoMeta.h"
#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvane {

struct LibraryEntry {
    QString id; // the video key; equals meta.id for entries the application makes
    VideoMeta meta;
    double position = 0; // where playback resumes, seconds
    Date lastWatched;
    bool finished = false;
    std::vector<Bookmark> bookmarks; // ascending time
    std::optional<StreamRef> stream;
    std::optional<DownloadInfo> download;
    std::optional<std::vector<CaptionTrack>> captions;
    std::optional<Date> added;     // explicitly added by the user
    std::optional<bool> unstarted; // true until playback first starts, then none
    std::optional<Date> finishedAt;
    std::optional<Storyboard> storyboard;
    std::optional<QStringList> translatable; // ascending language codes
    std::optional<bool> live;                // true or none; false only when read so

    // A new entry: position 0, last watched now, not finished, nothing else.
    static LibraryEntry create(QString id, VideoMeta meta, Date now = Date::now());

    static LibraryEntry fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const LibraryEntry&) const = default;
};

} // namespace orvane
