/*
 * Keeps parsed captions as JSON files named by video id and track in one folder. Storing and
 * reading both get their file from the same path check, so a refused name is neither written nor
 * read. An encoding, writing or decoding exception ends as a cache miss.
 */
#include "Library/CueCache.h"

#include "Library/LibraryFiles.h"
#include "Models/VideoKey.h"
#include "Platform/Json/Json.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

namespace {

constexpr qsizetype maxTrackLength = 100;

// Plain ASCII ranges, since QChar's own letter test would let in other scripts; dots and slashes
// stay out.
bool isTrackCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'-';
}

} // namespace

CueCache::CueCache(QString folder) : folder_(std::move(folder)) {}

bool CueCache::isSafeTrack(const QString& track) {
    if (track.isEmpty() || track.size() > maxTrackLength)
        return false;
    for (QChar c : track)
        if (!isTrackCharacter(c))
            return false;
    return true;
}

std::optional<QString> CueCache::path(const QString& id, const QString& track) const {
    if (!VideoKey::isWellFormed(id) || !isSafeTrack(track))
        return std::nullopt;
    // Empty when the folder does not exist, so no path is given until it has been created.
    const QString folder = QFileInfo(folder_).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    const QString file =
        folder + QLatin1Char('/') + id + QLatin1Char('.') + track + QStringLiteral(".json");
    // A link planted in the folder would send the atomic write (which
    // follows links) or the read elsewhere.
    const QFileInfo info(file);
    // The link test stands apart because exists() follows links and reports a dangling one as
    // absent.
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return std::nullopt;
    if (QFileInfo(info.absolutePath()).canonicalFilePath() != folder)
        return std::nullopt;
    return file;
}

void CueCache::store(const QString& id, const QString& track,
                     const std::vector<CaptionCue>& cues) const {
    // An earlier file for the same track stays as it is.
    if (cues.empty())
        return;
    // The library folder may have been removed while the application runs.
    QDir().mkpath(folder_);
    // Must follow the folder's creation, as a missing folder gives no path; a failed creation
    // therefore ends here too.
    const auto file = path(id, track);
    if (!file)
        return;
    try {
        LibraryFiles::writeAtomically(*file, json::serializeBytes(json::encode(cues)));
    } catch (const std::exception&) {
        // Not cached; the next reader fetches the captions again.
    }
}

std::optional<std::vector<CaptionCue>> CueCache::cached(const QString& id,
                                                        const QString& track) const {
    const auto file = path(id, track);
    if (!file)
        return std::nullopt;
    const auto data = LibraryFiles::read(*file);
    if (!data)
        return std::nullopt;
    try {
        return json::decode<std::vector<CaptionCue>>(*data);
    } catch (const std::exception&) {
        // The unusable file stays on disk until a later store replaces it.
        return std::nullopt;
    }
}

} // namespace orvane
