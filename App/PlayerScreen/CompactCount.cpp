/*
 * Formats the count with ICU in Qt's default locale, handed over as a BCP 47 language tag.
 */
#include "CompactCount.h"

#include <QLocale>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

namespace orvane {

QString compactCount(std::int64_t count) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(QLocale().bcp47Name().toStdString(), status);
    // The POSIX locale has no number formats of its own: English stands in.
    if (U_FAILURE(status) || locale.isBogus()) {
        // ICU calls do nothing once the status holds a failure, so it is cleared before the
        // fallback is used.
        status = U_ZERO_ERROR;
        locale = icu::Locale::getUS();
    }
    const icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(locale)
            .notation(icu::number::Notation::compactShort())
            .formatInt(count, status);
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return QString::number(count);
    // Both string types hold UTF-16; the length is passed because the buffer need not end in a
    // null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace orvane
