#include "Resolver/ResolverError.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace orvane {
namespace {

// The user's locale: the short time, preceded by the abbreviated date unless
// the moment falls on today.
QString startText(const Date& start) {
    const QLocale locale;
    const QDateTime local = start.toQDateTime().toLocalTime();
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == QDate::currentDate())
        return time;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

} // namespace

ResolverError::ResolverError(Kind kind, QString payload, std::optional<Date> start)
    : kind_(kind), payload_(std::move(payload)), start_(start) {
    what_ = errorDescription().toStdString();
}

ResolverError ResolverError::toolMissing(QString tool) {
    return ResolverError(Kind::toolMissing, std::move(tool), std::nullopt);
}

ResolverError ResolverError::failed(QString message) {
    return ResolverError(Kind::failed, std::move(message), std::nullopt);
}

ResolverError ResolverError::upcoming(std::optional<Date> start) {
    return ResolverError(Kind::upcoming, QString(), start);
}

ResolverError ResolverError::noPlayableStream() {
    return ResolverError(Kind::noPlayableStream, QString(), std::nullopt);
}

QString ResolverError::errorDescription() const {
    switch (kind_) {
    case Kind::toolMissing:
        return QStringLiteral(
            "Orvane's video engine is missing or damaged. Please reinstall Orvane.");
    case Kind::failed:
        return payload_;
    case Kind::upcoming:
        if (!start_)
            return QStringLiteral("This live stream or premiere hasn't started yet.");
        return QStringLiteral("This premiere or live stream starts at ") + startText(*start_) +
               QLatin1Char('.');
    case Kind::noPlayableStream:
        return QStringLiteral("No playable stream found for this video.");
    }
    return payload_;
}

} // namespace orvane
