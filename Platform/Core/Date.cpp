/*
 * Converts Date to and from the system clock, QDateTime and ISO 8601 text. All of it passes
 * through Unix seconds, and the outward conversions share unixMilliseconds, which decides whether
 * a date can be shown.
 */
#include "Platform/Core/Date.h"

#include "Platform/Core/ExactInteger.h"

#include <QTimeZone>
#include <chrono>
#include <cmath>

namespace orvane {

Date Date::fromQDateTime(const QDateTime& dateTime) {
    // Dividing by 1000.0 keeps the milliseconds: 1500 becomes 1.5.
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Date Date::now() {
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    return fromUnixSeconds(duration<double>(sinceEpoch).count());
}

std::optional<qint64> Date::unixMilliseconds() const {
    // Rounded first because the product of doubles may miss a whole number slightly, and
    // exactInteger refuses any fraction.
    return exactInteger<qint64>(std::round(unixSeconds() * 1000.0));
}

QDateTime Date::toQDateTime() const {
    const std::optional<qint64> ms = unixMilliseconds();
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC) : QDateTime();
}

QString Date::iso8601() const {
    return toQDateTime().toString(Qt::ISODateWithMs);
}

std::optional<Date> Date::fromIso8601(const QString& text) {
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The second try accepts text that the format with milliseconds does not.
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return fromQDateTime(parsed);
}

} // namespace orvane
