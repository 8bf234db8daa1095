/*
 * Picks one directly playable stream from the formats of an engine reply and packs it with
 * metadata, captions and headers. other looks for an HLS playlist first and falls back on a plain
 * MP4, M4V or MOV file. streamHeaders splits the chosen format's headers, and directStream puts
 * only the part that may be stored into the stream. Cookie and Authorization travel beside it in
 * the privateHeaders of the result.
 */
#include "Resolver/OtherSites.h"

#include "Models/VideoKey.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"

#include <QUrl>
#include <vector>

namespace orvane::Resolver {
namespace {

// Expects a name already in lower case, as does isSecret. HTTP header names ignore case, so
// streamHeaders lowers them first.
bool isBlocked(const QString& lowerName) {
    for (const char* name : {"user-agent", "accept", "accept-language", "sec-fetch-mode"})
        if (lowerName == QLatin1String(name))
            return true;
    return false;
}

bool isSecret(const QString& lowerName) {
    return lowerName == QLatin1String("cookie") || lowerName == QLatin1String("authorization");
}

bool breaksHeaderLine(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(u'\0'));
}

// The player fetches only web addresses; anything else the engine names is
// not a stream here.
bool isWebAddress(const QString& url) {
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An absent codec means unknown and is let through; only the value none says that the track is
// missing.
bool hasMediaOrUnknown(const std::optional<QString>& codec) {
    return !codec || *codec != QLatin1String("none");
}

bool isProgressiveCandidate(const YTFormat& format) {
    if (!format.url || !format.url->startsWith(QLatin1String("http")) || !isWebAddress(*format.url))
        return false;
    if (format.protocol && *format.protocol != QLatin1String("https") &&
        *format.protocol != QLatin1String("http"))
        return false;
    if (!hasMediaOrUnknown(format.vcodec) || !hasMediaOrUnknown(format.acodec) || !format.ext)
        return false;
    const QString ext = format.ext->toLower();
    return ext == QLatin1String("mp4") || ext == QLatin1String("m4v") ||
           ext == QLatin1String("mov");
}

// The secret headers themselves stay out of the StreamRef. It notes only that they exist, as true
// or as no value at all.
StreamRef directStream(const QString& url, bool isHLS, const StreamHeaders& headers) {
    return StreamRef{.url = url,
                     .expires = expiry(url),
                     .isHLS = isHLS,
                     .dash = std::nullopt,
                     .direct = true,
                     .headers = headers.kept,
                     .needsPrivateHeaders =
                         headers.secret.empty() ? std::nullopt : std::optional(true)};
}

} // namespace

StreamHeaders streamHeaders(const YTFormat& format) {
    StreamHeaders headers;
    if (!format.http_headers)
        return headers;
    std::map<QString, QString> kept;
    // A format with User-Agent, Referer and Cookie ends with Referer kept, Cookie secret and
    // User-Agent dropped. Names keep their original spelling in both maps.
    for (const auto& [name, value] : *format.http_headers) {
        const QString lower = name.toLower();
        if (isBlocked(lower) || name.isEmpty() || breaksHeaderLine(name) || breaksHeaderLine(value))
            continue;
        (isSecret(lower) ? headers.secret : kept).insert_or_assign(name, value);
    }
    if (!kept.empty())
        headers.kept = std::move(kept);
    return headers;
}

Resolved other(const YTInfo& info, const Languages& languages) {
    const std::vector<YTFormat> formats = info.formats.value_or(std::vector<YTFormat>{});

    std::optional<StreamRef> stream;
    StreamHeaders headers;
    // Scans from the back and stops at the first hit, as yt-dlp orders formats from worst to best.
    // A manifest_url that isn't a web address skips the format without trying its url.
    for (auto format = formats.rbegin(); format != formats.rend() && !stream; ++format) {
        if (!format->protocol || !format->protocol->startsWith(QLatin1String("m3u8")))
            continue;
        // A master playlist is named by its manifest; a bare media playlist
        // (whose variants name no codecs) only by its own address. The
        // player reads either and finds out what it holds.
        const std::optional<QString>& playlist =
            format->manifest_url ? format->manifest_url : format->url;
        if (playlist && isWebAddress(*playlist)) {
            headers = streamHeaders(*format);
            stream = directStream(*playlist, true, headers);
        }
    }
    if (!stream) {
        const YTFormat* best = nullptr;
        // The greatest height wins, then the greatest bitrate, with missing values counted as 0.
        // Of 720 at 1500, 720 at 2500 and 480 at 3000 the second is chosen; on a full tie the
        // earlier format stays.
        for (const YTFormat& format : formats) {
            if (!isProgressiveCandidate(format))
                continue;
            const auto height = format.height.value_or(0);
            if (best == nullptr || height > best->height.value_or(0) ||
                (height == best->height.value_or(0) &&
                 format.tbr.value_or(0) > best->tbr.value_or(0)))
                best = &format;
        }
        if (best != nullptr) {
            headers = streamHeaders(*best);
            stream = directStream(*best->url, false, headers);
        }
    }
    if (!stream)
        throw ResolverError::failed(
            formats.empty() ? QStringLiteral("No videos found at that link.")
                            : QStringLiteral("This video's format doesn't play on this computer."));

    Resolved resolved;
    // No heat map or channel link: those are the main site's.
    resolved.meta = recordMeta(info);
    // The id and page are set after the assignment from recordMeta, which replaces the whole meta
    // and would overwrite them.
    resolved.meta.id = VideoKey::make(info.extractor_key, info.id);
    resolved.meta.page = info.webpage_url;
    resolved.stream = std::move(*stream);
    resolved.captions = captionTracks(info, languages);
    resolved.isLive = info.live_status == QLatin1String("is_live");
    // The secrets are moved out only now, because directStream had to see whether the map was
    // empty.
    resolved.privateHeaders = std::move(headers.secret);
    return resolved;
}

} // namespace orvane::Resolver
