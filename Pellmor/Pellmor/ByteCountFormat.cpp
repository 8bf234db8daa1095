/*
 * Writes byte counts as English text, either exactly with grouped digits or scaled to a decimal
 * unit. file answers zero and magnitudes below 1000 first, then picks a unit, corrects the choice
 * if rounding would reach 1000, and trims the fraction.
 */
#include "ByteCountFormat.h"

#include <cmath>
#include <cstdio>

namespace orvane::pellmor::ByteCountFormat {
namespace {

QString grouped(std::int64_t value) {
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    QString digits = QString::number(magnitude);
    // Works from the right, so inserting a comma doesn't move the places still to come: 1234567
    // gets commas at 4 and then 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

// value with at most `decimals` fraction digits, trailing zeros dropped.
QString trimmedDecimal(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // Without this test, zeros of a whole number would go too, turning "100" into "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString exactBytes(std::int64_t bytes) {
    return grouped(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

QString file(std::int64_t bytes) {
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000)
        return exactBytes(bytes);
    struct Unit {
        const char* name;
        double size;
        int decimals;
    };
    static constexpr Unit units[] = {
        {"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2}};
    const Unit* unit = &units[0];
    // Relies on the units being in ascending order: the last one that fits wins.
    for (const Unit& candidate : units) {
        if (magnitude >= candidate.size)
            unit = &candidate;
    }
    double scaled = static_cast<double>(bytes) / unit->size;
    // 999,999 bytes rounds to 1,000 KB: show it in the next unit instead.
    const double rounded =
        std::round(std::fabs(scaled) * std::pow(10, unit->decimals)) / std::pow(10, unit->decimals);
    // 999,960,000 bytes is 999.96 MB, which rounds to 1000.0 and so becomes "1 GB". PB has no next
    // unit and keeps larger numbers.
    if (rounded >= 1000 && unit + 1 < std::end(units)) {
        ++unit;
        scaled = static_cast<double>(bytes) / unit->size;
    }
    return trimmedDecimal(scaled, unit->decimals) + QLatin1Char(' ') + QLatin1String(unit->name);
}

} // namespace orvane::pellmor::ByteCountFormat
