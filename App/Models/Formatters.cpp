/*
 * Formats times, durations, sizes and video counts as short display text. Times and durations
 * check for non-finite and negative input first, then share one clamped conversion to whole
 * seconds. The count text takes its total length from the duration formatter.
 */
#include "Models/Formatters.h"

#include <array>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

// Whole seconds of a finite, non-negative value; clamped instead of
// overflowing for lengths no video has.
std::int64_t wholeSeconds(double seconds) {
    const double whole = std::floor(seconds);
    // The bound lies below the largest 64-bit value, about 9.22e18, so the cast after it cannot
    // overflow.
    if (whole >= 9.0e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(whole);
}

QString twoDigits(std::int64_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString fmtTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("--:--");
    const std::int64_t s = wholeSeconds(seconds);
    if (s < 3600)
        return QString::number(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
    // Minutes are what is left after the full hours: 3725 s gives 3725 / 3600 = 1, 125 / 60 = 2
    // and 5, shown as 1:02:05.
    return QString::number(s / 3600) + QLatin1Char(':') + twoDigits(s % 3600 / 60) +
           QLatin1Char(':') + twoDigits(s % 60);
}

QString fmtDuration(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0))
        return QStringLiteral("0m");
    const std::int64_t s = wholeSeconds(seconds);
    // Anything above zero but under a minute shows as 1m, so 30 s does not look like no length at
    // all.
    if (s < 3600)
        return QString::number(std::max<std::int64_t>(s / 60, 1)) + QLatin1Char('m');
    return QString::number(s / 3600) + QStringLiteral("h ") + QString::number(s % 3600 / 60) +
           QLatin1Char('m');
}

QString fmtBytes(std::int64_t bytes) {
    // The magnitude as unsigned, so the most negative count has one too.
    const bool negative = bytes < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(bytes)
                                             : static_cast<std::uint64_t>(bytes);
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (magnitude < 1000)
        return sign + QString::number(magnitude) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    std::size_t unit = 0;
    double value = static_cast<double>(magnitude) / 1000.0;
    // Stops at the last unit, so the index stays within the table.
    while (unit + 1 < units.size() && value >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    // Rounding may reach the next unit (999.96 MB shows as 1 GB).
    const double scale = std::pow(10.0, units[unit].decimals);
    // Tests the value as it will be shown. 999,600 bytes are 999.6 KB, which rounds to 1000
    // without decimals, so the value becomes 0.9996 MB and prints as 1 MB.
    if (std::round(value * scale) / scale >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    // QString::number always writes the C locale's digits and point.
    QString text = QString::number(value, 'f', units[unit].decimals);
    // Zeros are cut only after a decimal point: 1.50 becomes 1.5 and 2.00 becomes 2, but 500 KB
    // keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return sign + text + QLatin1Char(' ') + QLatin1StringView(units[unit].name);
}

QString fmtCount(std::span<const LibraryEntry> entries) {
    double total = 0;
    for (const LibraryEntry& entry : entries)
        total += entry.meta.duration;
    return fmtCount(static_cast<qsizetype>(entries.size()), total);
}

QString fmtCount(qsizetype count, double totalSeconds) {
    QString text = QString::number(count) +
                   (count == 1 ? QStringLiteral(" video") : QStringLiteral(" videos"));
    // Without a known length the text is the count alone, not a misleading "0m".
    if (totalSeconds > 0)
        text += QStringLiteral(" \u00B7 ") + fmtDuration(totalSeconds);
    return text;
}

} // namespace orvane
