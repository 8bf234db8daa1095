// The outside projects and data Orvane is built on or ships, each with the
// licence text the bundle carries for it, and the lookups that find those
// texts among the bundle's resources.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace orvane {

struct Attribution {
    QString name; // as shown; unique in the table
    QString role;
    QString license;
    QString url; // https
    // The licence text, relative to the bundle's resources; a component may
    // hold one "*" matched against that folder's entries.
    std::optional<QString> file;
    std::optional<QString> note;
};

namespace Attributions {

// The fifteen rows, in the order they are shown.
const std::vector<Attribution>& all();

// The notice naming where the transcoding helper's source and the FFmpeg it
// runs come from (Resources/Licenses/TrelixService-SOURCE.txt), trimmed;
// read afresh on every call; none when it is missing or unreadable.
std::optional<QString> ffmpegSource();

// The text of a row's file under resources (the bundle's when not given).
// Empty path components are skipped; for a component with "*" the first
// entry of the folder, in listing order, that begins with the part before
// the "*" and ends with the part after it is taken. None when there are no
// resources, nothing matches, or the file cannot be read.
std::optional<QString> text(const QString& file);
std::optional<QString> text(const QString& file, const QString& resources);

} // namespace Attributions
} // namespace orvane
