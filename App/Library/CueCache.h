// The cache of parsed caption cues: one JSON file per video and caption
// track in the library's "captions" folder. The video id and the track name
// come from the engine or the site, so only names that cannot leave the
// folder are used; anything else is neither stored nor read.
#pragma once

#include "Models/CaptionCue.h"

#include <QString>
#include <optional>
#include <vector>

namespace orvane {

class CueCache {
public:
    explicit CueCache(QString folder);

    // A well-formed video key and a track made of A-Z, a-z, 0-9, "_" and "-"
    // (so "en", "auto-en", "de-from-en"); at most 100 characters.
    static bool isSafeTrack(const QString& track);

    // The cache file, or none when the id or track is refused or the name
    // would resolve (through a link) to anywhere but directly in the folder.
    std::optional<QString> path(const QString& id, const QString& track) const;

    // Replaces the file atomically, creating the folder again when it has
    // gone; an empty list stores nothing. Failures
    // leave no file, which the next reader takes as "not cached".
    void store(const QString& id, const QString& track, const std::vector<CaptionCue>& cues) const;
    // None when nothing usable is stored.
    std::optional<std::vector<CaptionCue>> cached(const QString& id, const QString& track) const;

    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

} // namespace orvane
