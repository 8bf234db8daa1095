// The library's instants (seconds) as the sync records' (milliseconds since
// 1970) and back, and the cleaning of names that reach logs and texts.
#pragma once

#include "OrvaneSync/SyncTime.h"
#include "Platform/Core/Date.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace orvane::SyncTimes {

// Instants outside what a record can carry are held at its ends.
inline sync::SyncTime toSyncTime(Date date) {
    const double unix = date.unixSeconds();
    constexpr double earliest = -62135596800.0; // 0001-01-01
    constexpr double latest = 253402300799.0;   // 9999-12-31T23:59:59
    const double held = std::isfinite(unix) ? std::clamp(unix, earliest, latest) : earliest;
    return sync::SyncTime{std::chrono::milliseconds{std::llround(held * 1000)}};
}

inline Date toDate(sync::SyncTime time) {
    return Date::fromUnixSeconds(static_cast<double>(time.time_since_epoch().count()) / 1000.0);
}

// The name without control characters (a device's name is outside input).
inline QString plainName(const QString& name) {
    QString plain;
    plain.reserve(name.size());
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            plain.append(c);
    return plain;
}

} // namespace orvane::SyncTimes
