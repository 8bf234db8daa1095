#include "Resolver/UserLocale.h"

#include <QLocale>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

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

QString skeletonText(const Date& instant, const QString& skeleton) {
    const icu::Locale locale = current();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return instant.toQDateTime().toLocalTime().toString(Qt::ISODate);
    const icu::UnicodeString pattern = generator->getBestPattern(
        icu::UnicodeString(reinterpret_cast<const char16_t*>(skeleton.utf16()),
                           static_cast<int32_t>(skeleton.size())),
        status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return instant.toQDateTime().toLocalTime().toString(Qt::ISODate);
    icu::UnicodeString text;
    format.format(instant.unixSeconds() * 1000.0, text);
    return fromICU(text);
}

} // namespace orvane::UserLocale
