// The instants of the sync records: milliseconds since 1970 in UTC, written
// as "YYYY-MM-DDThh:mm:ss.sssZ" so that the phone side reads them as it
// writes them.
#pragma once

#include "Platform/Json/JsonCore.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::sync {

using SyncTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The earliest instant a record carries: 0001-01-01T00:00:00.000Z.
inline constexpr SyncTime distantPast{
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}.time_since_epoch()};

// The present instant, cut to the millisecond.
SyncTime syncNow();

// The record form. Throws std::out_of_range for an instant outside the years
// 0001 to 9999, which that form cannot carry.
std::string formatSyncTime(SyncTime time);

// The record form, or the same without fractional seconds; an instant that
// no calendar has (a 30 February, an hour 24) is none.
std::optional<SyncTime> parseSyncTime(std::string_view text);

struct SyncTimeCodec {
    // Fails with "Not a date: <text>".
    static SyncTime decode(const json::Parsed& value, const std::string& path);
    static json::Value encode(SyncTime time) { return formatSyncTime(time); }
    static bool writable(SyncTime) { return true; }
};

} // namespace orvane::sync
