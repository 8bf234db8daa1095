// The order of the languages offered for caption translation: the user's
// own preferred languages first, in the user's order, then all others by
// their names in the user's language.
#pragma once

#include "Resolver/UserLocale.h"

#include <QString>
#include <QStringList>

namespace orvane::TranslationLanguages {

struct Ordered {
    QStringList preferred; // no code twice
    QStringList others;    // repeated input codes kept

    bool operator==(const Ordered&) const = default;
};

// codes split into the preferred (exact matches of the base language codes
// of preferredLanguages, e.g. "en" of "en-GB") and the others, sorted by
// displayName under the current locale's collation.
Ordered ordered(const QStringList& codes,
                const QStringList& preferredLanguages = UserLocale::preferredLanguages());

// The language's name in the current locale, title-cased by its rules; the
// code itself when the locale knows no name for it.
QString displayName(const QString& code);

// The codes of translatable that are not already the language of a track:
// track languages compared by their lower-case base ("en-US" keeps "en" and
// "EN" out), translatable's order and spelling kept.
QStringList offered(const QStringList& translatable, const QStringList& trackLanguages);

} // namespace orvane::TranslationLanguages
