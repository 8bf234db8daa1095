#include "Resolver/UserLocale.h"

#include <QLocale>
#include <QTimeZone>
#include <map>
#include <memory>
#include <string>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>
#include <utility>

namespace orvane::UserLocale {
namespace {

QString fromICU(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The POSIX locale has no names or formats of its own; ICU's English ones
// stand in for it (QLocale names it "en" as a BCP 47 tag).
icu::Locale current() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale =
        icu::Locale::forLanguageTag(QLocale().bcp47Name().toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return icu::Locale::getUS();
    return locale;
}

struct RelativeOffset {
    double count;
    URelativeDateTimeUnit unit;
};

// The largest calendar unit of which at least one whole lies between the two
// local times, counted whole; from is not after to.
RelativeOffset largestWholeUnit(const QDateTime& from, const QDateTime& to) {
    const QDate fromDay = from.date();
    const QDate toDay = to.date();
    int months = (toDay.year() - fromDay.year()) * 12 + toDay.month() - fromDay.month();
    if (months > 0 && QDateTime(fromDay.addMonths(months), from.time(), from.timeZone()) > to)
        --months;
    if (months >= 12)
        return {double(months / 12), UDAT_REL_UNIT_YEAR};
    if (months >= 1)
        return {double(months), UDAT_REL_UNIT_MONTH};
    const qint64 seconds = from.secsTo(to);
    qint64 days = fromDay.daysTo(toDay);
    if (days > 0 && QDateTime(fromDay.addDays(days), from.time(), from.timeZone()) > to)
        --days;
    if (days >= 7)
        return {double(days / 7), UDAT_REL_UNIT_WEEK};
    if (days >= 1)
        return {double(days), UDAT_REL_UNIT_DAY};
    if (seconds >= 3600)
        return {double(seconds / 3600), UDAT_REL_UNIT_HOUR};
    if (seconds >= 60)
        return {double(seconds / 60), UDAT_REL_UNIT_MINUTE};
    return {double(seconds), UDAT_REL_UNIT_SECOND};
}

} // namespace

QStringList preferredLanguages() {
    QStringList languages;
    for (const QString& tag : QLocale::system().uiLanguages())
        if (tag != QLatin1String("C") && tag != QLatin1String("POSIX"))
            languages.append(tag);
    return languages;
}

std::optional<QString> languageName(const QString& code) {
    if (code.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus() || *locale.getLanguage() == '\0')
        return std::nullopt;
    const icu::Locale display = current();
    // ICU echoes a language it has no name for; that is no name.
    icu::UnicodeString language;
    locale.getDisplayLanguage(display, language);
    if (fromICU(language).compare(QString::fromLatin1(locale.getLanguage()), Qt::CaseInsensitive) ==
        0)
        return std::nullopt;
    icu::UnicodeString name;
    locale.getDisplayName(display, name);
    return fromICU(name);
}

QString dateTimeText(const Date& instant, bool withDate) {
    const icu::Locale locale = current();
    std::unique_ptr<icu::DateFormat> format(
        withDate ? icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                           icu::DateFormat::kShort, locale)
                 : icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (!format)
        return instant.toQDateTime().toLocalTime().toString(Qt::ISODate);
    icu::UnicodeString text;
    format->format(instant.unixSeconds() * 1000.0, text);
    return fromICU(text);
}

namespace {

// The formatter of a skeleton in a locale, made once per thread: the pattern
// generator alone costs about a third of a millisecond to make, and a table
// asks for a date in every row it draws. None when ICU cannot make it.
const icu::SimpleDateFormat* skeletonFormat(const icu::Locale& locale, const QString& skeleton) {
    using Key = std::pair<std::string, QString>;
    thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> formats;
    const Key key{locale.getName(), skeleton};
    if (const auto found = formats.find(key); found != formats.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    std::unique_ptr<icu::SimpleDateFormat> format;
    if (U_SUCCESS(status) && generator) {
        const icu::UnicodeString pattern = generator->getBestPattern(
            icu::UnicodeString(reinterpret_cast<const char16_t*>(skeleton.utf16()),
                               static_cast<int32_t>(skeleton.size())),
            status);
        format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status))
            format.reset();
    }
    return formats.emplace(key, std::move(format)).first->second.get();
}

} // namespace

QString skeletonText(const Date& instant, const QString& skeleton) {
    const icu::SimpleDateFormat* format = skeletonFormat(current(), skeleton);
    if (!format)
        return instant.toQDateTime().toLocalTime().toString(Qt::ISODate);
    icu::UnicodeString text;
    format->format(instant.unixSeconds() * 1000.0, text);
    return fromICU(text);
}

QString relativeText(const Date& instant, const Date& now) {
    const QDateTime when = instant.toQDateTime().toLocalTime();
    const QDateTime reference = now.toQDateTime().toLocalTime();
    if (!when.isValid() || !reference.isValid())
        return {};
    const bool past = when < reference;
    RelativeOffset offset =
        past ? largestWholeUnit(when, reference) : largestWholeUnit(reference, when);
    if (past)
        offset.count = -offset.count;

    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(current(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return when.toString(Qt::ISODate);
    icu::UnicodeString text;
    // format() names the offsets the language has words for ("yesterday");
    // formatNumeric() would always count ("1 day ago").
    formatter.format(offset.count, offset.unit, text, status);
    if (U_FAILURE(status))
        return when.toString(Qt::ISODate);
    return fromICU(text);
}

} // namespace orvane::UserLocale
