#include "Platform/Core/Date.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace orvane {

Date Date::fromQDateTime(const QDateTime& dateTime) {
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Date Date::now() {
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    return fromUnixSeconds(duration<double>(sinceEpoch).count());
}

QDateTime Date::toQDateTime() const {
    const double ms = std::round(unixSeconds() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

QString Date::iso8601() const { return toQDateTime().toString(Qt::ISODateWithMs); }

std::optional<Date> Date::fromIso8601(const QString& text) {
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return fromQDateTime(parsed);
}

} // namespace orvane
