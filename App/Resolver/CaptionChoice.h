// The short ordered list of caption tracks a video offers the user: the
// creator's tracks in the video's and the user's language, the site's
// automatic track of the video's language, the creator's other languages,
// and an automatic translation into the user's language when nothing else
// covers it.
#pragma once

#include "Models/CaptionTrack.h"
#include "Models/YTInfo.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::Resolver {

// The user's language settings the choice reads: the platform's, or a test's.
struct Languages {
    QStringList preferred; // BCP 47 tags, most preferred first
    // The name of a language code in the current locale; none when unknown.
    std::function<std::optional<QString>(const QString& code)> displayName;

    // The user's settings as they are now.
    static Languages current();
};

// Pure apart from the language settings; never fails; possibly empty.
std::vector<CaptionTrack> captionTracks(const YTInfo& info,
                                        const Languages& languages = Languages::current());

// The lower-cased first piece of a language code before any "-" (pt-BR: pt).
QString baseLanguage(const QString& code);

} // namespace orvane::Resolver
