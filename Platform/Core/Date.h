// A point in time as the records store it: seconds since 2001-01-01 00:00 UTC
// as a double, so a value read from a file is written back unchanged.
#pragma once

#include <QDateTime>
#include <compare>
#include <optional>

namespace orvane {

class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double referenceDateOffset = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromReferenceSeconds(double seconds) { return Date(seconds); }
    static constexpr Date fromUnixSeconds(double seconds) {
        return Date(seconds - referenceDateOffset);
    }
    static Date fromQDateTime(const QDateTime& dateTime);
    static Date now();

    constexpr double secondsSinceReferenceDate() const { return seconds_; }
    constexpr double unixSeconds() const { return seconds_ + referenceDateOffset; }
    // The instant in whole milliseconds since 1970, as QDateTime counts; none
    // when that count is no 64-bit integer (not finite, or some 292 million
    // years away).
    std::optional<qint64> unixMilliseconds() const;
    // Whether the instant is one a calendar can show: a date read from outside
    // that is not is unreadable, like any other bad value.
    bool isRepresentable() const { return unixMilliseconds().has_value(); }
    // Invalid when the date is not representable.
    QDateTime toQDateTime() const;

    constexpr Date addingSeconds(double seconds) const { return Date(seconds_ + seconds); }
    constexpr double secondsSince(Date other) const { return seconds_ - other.seconds_; }

    // ISO 8601 in UTC with milliseconds, e.g. "2024-05-01T10:20:30.123Z";
    // empty when the date is not representable.
    QString iso8601() const;
    static std::optional<Date> fromIso8601(const QString& text);

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};

} // namespace orvane
