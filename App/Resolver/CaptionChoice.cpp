/*
 * Builds the caption menu by reducing the video's and the user's languages to base codes, ranking
 * the creator's tracks against them and slotting automatic tracks in between. Each language's
 * files pass through preferredForm(), and a language with neither usable format is treated as if
 * it were absent. The file pointers passed between the helpers point into the YTInfo, while the
 * returned tracks hold their own values.
 */
#include "Resolver/CaptionChoice.h"

#include "Resolver/UserLocale.h"

#include <algorithm>

namespace orvane::Resolver {
namespace {

// The timed-text JSON when a language offers it, else WebVTT; other formats
// are not offered. A track records "vtt" so it is parsed as what it serves.
const YTCaption* preferredForm(const std::vector<YTCaption>* files) {
    if (files == nullptr)
        return nullptr;
    // Formats are the outer loop, so json3 wins even when vtt is listed before it.
    for (const char* ext : {"json3", "vtt"})
        for (const YTCaption& file : *files)
            if (file.ext == QLatin1String(ext))
                return &file;
    return nullptr;
}

const std::vector<YTCaption>* filesOf(const std::optional<YTInfo::CaptionFiles>& map,
                                      const QString& key) {
    if (!map)
        return nullptr;
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

// For json3 the format stays empty, which cues() takes to mean timed-text JSON.
CaptionTrack track(QString lang, QString name, bool isAuto, const YTCaption& file) {
    return CaptionTrack{
        .lang = std::move(lang),
        .name = std::move(name),
        .isAuto = isAuto,
        .url = file.url,
        .format =
            file.ext == QLatin1String("vtt") ? std::optional<QString>(file.ext) : std::nullopt,
    };
}

QString nameOf(const Languages& languages, const QString& code) {
    // Calling an empty std::function throws, so an unset displayName falls through to the bare
    // code, as an unknown language does.
    if (languages.displayName)
        if (std::optional<QString> name = languages.displayName(code))
            return *name;
    return code;
}

// Plain code-point order of the canonically composed texts, no collation.
bool nameBefore(const QString& a, const QString& b) {
    // Compared as UCS-4 because UTF-16 stores characters above U+FFFF as surrogates from 0xD800,
    // which would sort them before U+E000 to U+FFFF.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// The stated language comes first, then the first automatic key ending in "-orig" ("pt-orig" gives
// "pt"), then English.
QString sourceLanguage(const YTInfo& info) {
    if (info.language)
        return baseLanguage(*info.language);
    if (info.automatic_captions)
        for (const auto& [key, files] : *info.automatic_captions)
            if (key.endsWith(QLatin1String("-orig")))
                return baseLanguage(key);
    return QStringLiteral("en");
}

} // namespace

Languages Languages::current() {
    return Languages{.preferred = UserLocale::preferredLanguages(),
                     .displayName = [](const QString& code) {
                         return UserLocale::languageName(code);
                     }};
}

QString baseLanguage(const QString& code) {
    return code.toLower().section(QLatin1Char('-'), 0, 0);
}

std::vector<CaptionTrack> captionTracks(const YTInfo& info, const Languages& languages) {
    const QString source = sourceLanguage(info);
    const QString user = languages.preferred.isEmpty() ? QStringLiteral("en")
                                                       : baseLanguage(languages.preferred.first());

    struct Ranked {
        int priority; // 0: the video's language, 1: the user's, 2: any other
        CaptionTrack track;
    };
    std::vector<Ranked> creator;
    bool creatorCoversUser = false;
    if (info.subtitles) {
        for (const auto& [lang, files] : *info.subtitles) {
            if (lang == QLatin1String("live_chat"))
                continue;
            const YTCaption* file = preferredForm(&files);
            if (file == nullptr)
                continue;
            const QString base = baseLanguage(lang);
            // Reached only once a usable file is found, so a subtitle in an unsupported format
            // does not hold back the automatic translation below.
            creatorCoversUser = creatorCoversUser || base == user;
            // When the user's language is also the video's, its tracks get 0 and no track gets 1.
            const int priority = base == source ? 0 : base == user ? 1 : 2;
            creator.push_back(
                {priority,
                 track(lang, file->name ? *file->name : nameOf(languages, lang), false, *file)});
        }
    }
    // Stable, so tracks of equal rank and name keep the order they had in info.subtitles.
    std::stable_sort(creator.begin(), creator.end(), [](const Ranked& a, const Ranked& b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return nameBefore(a.track.name, b.track.name);
    });

    // With an English video, a German user and creator tracks in French, German and English, the
    // result is English, German, automatic English, French; German is covered, so no translation
    // follows.
    std::vector<CaptionTrack> result;
    for (const Ranked& ranked : creator)
        if (ranked.priority < 2)
            result.push_back(ranked.track);

    // At most one of the two keys is added: the "-orig" track if it has a usable file, else the
    // plain one. Either way the name comes from the plain code, so the suffix never reaches the
    // user.
    for (const QString& key : {source + QStringLiteral("-orig"), source}) {
        if (const YTCaption* file = preferredForm(filesOf(info.automatic_captions, key))) {
            result.push_back(track(
                key, nameOf(languages, source) + QStringLiteral(" (auto-generated)"), true, *file));
            break;
        }
    }

    for (const Ranked& ranked : creator)
        if (ranked.priority == 2)
            result.push_back(ranked.track);

    // When both languages are the same, the loop above has already looked up this key, and a
    // second entry would repeat that track as a translation.
    if (user != source && !creatorCoversUser)
        if (const YTCaption* file = preferredForm(filesOf(info.automatic_captions, user)))
            result.push_back(track(
                user, nameOf(languages, user) + QStringLiteral(" (auto-translated)"), true, *file));
    return result;
}

} // namespace orvane::Resolver
