/*
 * Names, filters and orders language codes for caption translation. ordered puts the codes
 * matching the user's languages first and sorts the remainder by the names displayName gives,
 * while offered works on codes alone. ICU does the tag parsing, title-casing and collation, with
 * text passed to and from it as UTF-16.
 */
#include "PlayerScreen/TranslationLanguages.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane::TranslationLanguages {
namespace {

icu::UnicodeString toICU(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// ICU's buffer need not end in a null, so the length has to be passed along.
QString fromICU(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale currentLocale() {
    return icu::Locale::createCanonical(QLocale().bcp47Name().toUtf8().constData());
}

// "en" of "en-GB", "zh" of "zh-Hans-CN"; empty when there is none.
QString baseLanguage(const QString& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
    if (U_FAILURE(status))
        return {};
    return QString::fromLatin1(locale.getLanguage());
}

} // namespace

QString displayName(const QString& code) {
    const std::optional<QString> name = UserLocale::languageName(code);
    if (!name)
        return code;
    icu::UnicodeString text = toICU(*name);
    // With no break iterator given, ICU finds the word starts itself; the text is changed in
    // place.
    text.toTitle(nullptr, currentLocale());
    return fromICU(text);
}

Ordered ordered(const QStringList& codes, const QStringList& preferredLanguages) {
    Ordered result;
    const QSet<QString> given(codes.begin(), codes.end());
    for (const QString& identifier : preferredLanguages) {
        const QString base = baseLanguage(identifier);
        // With codes de, en, fr and preferred languages fr-CA, en-GB, en-US, this yields fr, en:
        // the second English entry reduces to a base already taken, and de is left for the others.
        if (!base.isEmpty() && given.contains(base) && !result.preferred.contains(base))
            result.preferred << base;
    }
    // Names are looked up once per code here instead of in each comparison of the sort.
    std::vector<std::pair<QString, QString>> others; // name, code
    for (const QString& code : codes)
        if (!result.preferred.contains(code))
            others.emplace_back(displayName(code), code);

    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(currentLocale(), status));
    // Stable, so codes whose names compare equal keep their input order.
    std::stable_sort(others.begin(), others.end(), [&](const auto& a, const auto& b) {
        // Without a usable collator the names are still ordered, by plain code unit comparison.
        if (!collator || U_FAILURE(status))
            return a.first < b.first;
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compare(toICU(a.first), toICU(b.first), compareStatus) == UCOL_LESS;
    });
    for (const auto& [name, code] : others)
        result.others << code;
    return result;
}

QStringList offered(const QStringList& translatable, const QStringList& trackLanguages) {
    // Only the track side is cut to its base: a track "en-US" becomes "en" and drops "EN", but a
    // translatable "en-GB" is compared whole and stays.
    QSet<QString> present;
    for (const QString& lang : trackLanguages)
        present.insert(lang.toLower().section(u'-', 0, 0));
    QStringList codes;
    for (const QString& code : translatable)
        if (!present.contains(code.toLower()))
            codes << code;
    return codes;
}

} // namespace orvane::TranslationLanguages
