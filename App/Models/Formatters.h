// Display formatters for times, durations, byte counts and list summaries.
// Their output never depends on the process or Qt locale.
#pragma once

#include "Models/LibraryEntry.h"

#include <QString>
#include <cstdint>
#include <span>

namespace orvane {

// Clock text: "m:ss" below an hour, else "h:mm:ss"; "--:--" for a negative
// or non-finite value.
QString fmtTime(double seconds);

// Coarse length: "12m" (at least 1m for any positive length), "2h 5m";
// "0m" for zero, negative or non-finite values.
QString fmtDuration(double seconds);

// File-size text in decimal units (1 KB = 1000 bytes): "999 bytes",
// "12 KB", "1.5 MB", "2.35 GB".
QString fmtBytes(std::int64_t bytes);

// "7 videos · 1h 5m": the count and, when positive, the total length.
QString fmtCount(std::span<const LibraryEntry> entries);
// The same from a count and a total length in seconds already summed.
QString fmtCount(qsizetype count, double totalSeconds);

} // namespace orvane
