/*
 * Filters the engine's formats down to separate MP4-family DASH streams and turns the survivors
 * into track records. Each format passes a shared test, then a video or an audio test; video is
 * converted at once, while audio is held as pointers until one format per language has won. The
 * shared test and the codec tests must come before conversion, which dereferences the address and
 * codec unchecked. No state outlives a call.
 */
#include "Streams/DASHTrackSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::DASHTrackSelection {

namespace {

bool hasNoVideo(const YTFormat& f) {
    return !f.vcodec || *f.vcodec == QLatin1StringView("none");
}
bool hasNoAudio(const YTFormat& f) {
    return !f.acodec || *f.acodec == QLatin1StringView("none");
}

// A format without an extension still passes; only an explicit "webm" rules it out. Requiring the
// address here is what lets the converters read it unchecked.
bool isCandidate(const YTFormat& f) {
    return f.container && f.container->endsWith(QLatin1StringView("_dash")) &&
           (!f.ext || *f.ext != QLatin1StringView("webm")) && f.url;
}

bool isVideoTrack(const YTFormat& f, bool allowAV1) {
    if (hasNoVideo(f) || !hasNoAudio(f))
        return false;
    // The codec is known to be set here, since a missing one already counted as no video above.
    return f.vcodec->startsWith(QLatin1StringView("avc1")) ||
           (allowAV1 && f.vcodec->startsWith(QLatin1StringView("av01")));
}

bool isAudioCandidate(const YTFormat& f) {
    return hasNoVideo(f) && f.acodec && f.acodec->startsWith(QLatin1StringView("mp4a")) &&
           !f.format_id.contains(QLatin1StringView("drc"));
}

// kbit/s to bit/s, truncated toward zero. A rate that is not finite or does
// not fit counts as unknown rather than wrapping around.
std::int64_t bitsPerSecond(const std::optional<double>& tbr) {
    if (!tbr)
        return 0;
    // 129.4785 becomes 129478. The limit lies just under 2^63, because casting a double that the
    // integer cannot hold is undefined.
    const double bits = std::trunc(*tbr * 1000.0);
    constexpr double limit = 9.2e18;
    if (!std::isfinite(bits) || bits >= limit || bits <= -limit)
        return 0;
    return static_cast<std::int64_t>(bits);
}

DASHTrack videoTrack(const YTFormat& f) {
    return DASHTrack{
        .id = f.format_id,
        .url = *f.url,
        .codecs = *f.vcodec,
        .bitrate = bitsPerSecond(f.tbr),
        .width = f.width,
        .height = f.height,
        .fps = f.fps,
        .language = std::nullopt,
        .name = std::nullopt,
        .isDefault = false,
        .isAudio = false,
        .availableAt = f.available_at,
        .duration = std::nullopt,
    };
}

DASHTrack audioTrack(const YTFormat& f) {
    const QString note = f.format_note.value_or(QString());
    // "English (default), low" yields the name "English". Splitting an empty note still gives one
    // empty piece, so first() has something to return, and the language then serves as the name.
    QString name = note.split(QStringLiteral(", ")).first();
    name.remove(QStringLiteral(" (default)"));
    return DASHTrack{
        .id = f.format_id,
        .url = *f.url,
        .codecs = *f.acodec,
        .bitrate = bitsPerSecond(f.tbr),
        .width = std::nullopt,
        .height = std::nullopt,
        .fps = std::nullopt,
        .language = f.language,
        .name = name.isEmpty() ? f.language : std::optional<QString>(name),
        .isDefault = note.contains(QLatin1StringView("default")),
        .isAudio = true,
        .availableAt = f.available_at,
        .duration = std::nullopt,
    };
}

// The highest rate per language ("und" standing in for none), the first one
// met among equals; languages in the order first met.
std::vector<const YTFormat*> bestAudioPerLanguage(const std::vector<const YTFormat*>& candidates) {
    struct Entry {
        QString key;
        double rate;
        const YTFormat* format;
    };
    std::vector<Entry> table;
    for (const YTFormat* f : candidates) {
        const QString key = f->language.value_or(QStringLiteral("und"));
        const double rate = f->tbr.value_or(0);
        auto it =
            std::find_if(table.begin(), table.end(), [&](const Entry& e) { return e.key == key; });
        if (it == table.end()) {
            // A missing rate counts as 0 and gets in; NaN fails this comparison, so it can't take
            // a slot that no later rate could win back.
            if (rate > -1)
                table.push_back({key, rate, f});
        } else if (rate > it->rate) {
            // With rates 48, 128, 128 for one language, the second format replaces the first and
            // the third changes nothing.
            it->rate = rate;
            it->format = f;
        }
    }
    std::vector<const YTFormat*> out;
    for (const Entry& e : table)
        out.push_back(e.format);
    return out;
}

} // namespace

std::vector<DASHTrack> tracks(const std::vector<YTFormat>& formats, bool allowAV1) {
    std::vector<DASHTrack> video;
    // These point into the caller's formats, which stay unchanged until the winners are converted
    // below.
    std::vector<const YTFormat*> audioCandidates;
    for (const YTFormat& f : formats) {
        if (!isCandidate(f))
            continue;
        if (isVideoTrack(f, allowAV1))
            video.push_back(videoTrack(f));
        else if (isAudioCandidate(f))
            audioCandidates.push_back(&f);
    }
    if (video.empty())
        return {};

    std::vector<DASHTrack> audio;
    for (const YTFormat* f : bestAudioPerLanguage(audioCandidates))
        audio.push_back(audioTrack(*f));
    // Default first, then by language in code-point order (UTF-8 byte order
    // is code-point order; UTF-16 order is not, beyond the BMP).
    std::stable_sort(audio.begin(), audio.end(), [](const DASHTrack& a, const DASHTrack& b) {
        // A track without a language compares as empty text, so it leads its group.
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.language.value_or(QString()).toUtf8() < b.language.value_or(QString()).toUtf8();
    });

    video.insert(video.end(), audio.begin(), audio.end());
    return video;
}

} // namespace orvane::DASHTrackSelection
