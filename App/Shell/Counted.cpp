/*
 * Writes a count followed by its noun, letting ICU's English plural rules choose the form and
 * using a plain test for 1 when those rules could not be made.
 */
#include "Shell/Counted.h"

#include <memory>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace orvane {

namespace {

// The texts are English, so are the rules; made once, read only after.
const icu::PluralRules* englishRules() {
    // A failed creation is kept as well: the static is initialised once, so later calls get null
    // without another attempt.
    static const std::unique_ptr<icu::PluralRules> rules = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> made(
            icu::PluralRules::forLocale(icu::Locale::getEnglish(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return rules.get();
}

} // namespace

QString counted(qint64 count, const QString& one, const QString& other) {
    bool singular = count == 1;
    if (const icu::PluralRules* rules = englishRules())
        singular = rules->select(static_cast<double>(count)) == icu::UnicodeString(u"one");
    return QString::number(count) + QLatin1Char(' ') + (singular ? one : other);
}

} // namespace orvane
