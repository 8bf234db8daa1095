// How a caption track is named where the player says who made it: the
// track's name, a separator and "auto-generated" or "written by the
// creator". An automatic track's name already ends in " (auto-generated)"
// for the menus; here that is said once, not twice.
#pragma once

#include "Models/CaptionTrack.h"

#include <QString>

namespace orvane {

inline QString captionNameAndSource(const CaptionTrack& track, const QString& separator) {
    if (!track.isAuto)
        return track.name + separator + QStringLiteral("written by the creator");
    const QString generated = QStringLiteral("auto-generated");
    const QString suffix = QStringLiteral(" (") + generated + QLatin1Char(')');
    const QString name =
        track.name.endsWith(suffix) ? track.name.chopped(suffix.size()) : track.name;
    return name + separator + generated;
}

} // namespace orvane
