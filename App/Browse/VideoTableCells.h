// What each cell of the video table shows, as plain values the delegates
// draw and tests read: the length, the progress, the collections, the added
// date and the offline state of one row.
#pragma once

#include "Models/LibraryEntry.h"
#include "Models/VideoCollection.h"

#include <QString>
#include <optional>

namespace orvane {

class Clock;
class Downloads;
class Library;

namespace VideoTableCells {

// A text cell's look.
enum class Tone { primary, secondary, tertiary, orange, green };

struct ProgressCell {
    enum class Kind { watched, bar, none };
    Kind kind = Kind::none;
    double fraction = 0; // bar: 0…1
    QString text;        // "Watched", "42%" or "—"

    static ProgressCell of(const LibraryEntry& entry);
    bool operator==(const ProgressCell&) const = default;
};

struct OfflineCell {
    enum class Kind { running, waiting, failed, downloaded, none };
    Kind kind = Kind::none;
    double fraction = 0; // running: 0…1
    QString text;        // "42%", "Waiting", "Failed", the size, or "—"
    QString toolTip;     // the failure's message
    Tone tone = Tone::tertiary;

    static OfflineCell of(const QString& id, const Downloads* downloads, const Library& library);
    bool operator==(const OfflineCell&) const = default;
};

// The length column: the clock text, or "—" when the duration is unknown.
QString length(const LibraryEntry& entry);
// The collections holding the video, less the page's own; "—" when none.
QString collections(const QString& id, const Library& library,
                    const std::optional<VideoCollection>& page);
// The added time (else the last watched): the time on the clock's local
// day, else the abbreviated month and the day.
QString added(const LibraryEntry& entry, const Clock& clock);
// The header of the collections column.
QString collectionsHeader(const std::optional<VideoCollection>& page);

} // namespace VideoTableCells
} // namespace orvane
