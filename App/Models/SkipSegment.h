// A skippable segment of a video from the public skip-segment service; held
// in memory only.
#pragma once

#include <QString>

namespace orvane {

struct SkipSegment {
    QString id;       // the service's id of the segment
    double start = 0; // seconds
    double end = 0;   // seconds
    QString category; // "sponsor", "selfpromo", "interaction", "intro", "outro", "music_offtopic"

    bool operator==(const SkipSegment&) const = default;
};

} // namespace orvane
