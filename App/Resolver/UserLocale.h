// The user's locale as the resolver shows it: the ordered preferred
// languages, language names and instants in the current locale. Read afresh
// on every call (QLocale's default locale, names and formats from ICU).
#pragma once

#include "Platform/Core/Date.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace orvane::UserLocale {

// The user's preferred languages as BCP 47 tags, most preferred first; empty
// when the system names none (the POSIX "C" locale names none).
QStringList preferredLanguages();

// The name of a language code ("de", "pt-BR", "zh-Hans") in the current
// locale; none when the locale data has no name for its language.
std::optional<QString> languageName(const QString& code);

// The instant in the current locale and time zone: the short time style,
// preceded by the abbreviated date style unless withDate is false.
QString dateTimeText(const Date& instant, bool withDate);

// The instant in the current locale and time zone, in the locale's own
// pattern for an ICU date skeleton ("jmm": the time of day, "MMMd": the
// abbreviated month and the day).
QString skeletonText(const Date& instant, const QString& skeleton);

// How long ago (or how far ahead) the instant is from now, in the current
// locale: the largest whole calendar unit (years, months, weeks, days, hours,
// minutes, seconds) in its long form, named where the language has a name
// ("yesterday", "last week", "now"), else counted ("2 hours ago", "in 3 days").
QString relativeText(const Date& instant, const Date& now);

} // namespace orvane::UserLocale
