/*
 * Turns one engine reply into a Resolved value. resolve() sends the link, decodes the reply, stops
 * at videos that have not started and hands records of other sites to other(). For the main site
 * it selects DASH tracks from the formats, and mainSiteStream() picks the one stream to play,
 * while the remaining helpers each derive one part from the same record. The helpers keep no state
 * between calls, so resolutions running at once do not disturb each other through them.
 */
#include "Resolver/Resolution.h"

#include "Library/Log.h"
#include "Models/VideoSite.h"
#include "Platform/Json/Json.h"
#include "Resolver/Engine.h"
#include "Resolver/OtherSites.h"
#include "Resolver/ResolverError.h"
#include "Resolver/ResolverSettings.h"
#include "Streams/DASHTrackSelection.h"
#include "Streams/HardwareDecode.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>

namespace orvane::Resolver {
namespace {

constexpr double defaultLifetime = 10800; // seconds, for addresses that name no expiry

// A missing codec counts as no media, just as "none" does, so a format that does not name both
// codecs is never taken for a muxed file.
bool hasMedia(const std::optional<QString>& codec) {
    return codec && *codec != QLatin1String("none");
}

// The main site's streams are played through the player's own adapters.
StreamRef siteStream(const QString& url, const QString& expiryURL, bool isHLS,
                     std::optional<std::vector<DASHTrack>> dash = std::nullopt) {
    // The expiry is read from expiryURL because url may be the synthesised DASH master, which
    // carries none; its caller passes a track's address instead.
    return StreamRef{.url = url,
                     .expires = expiry(expiryURL),
                     .isHLS = isHLS,
                     .dash = std::move(dash),
                     .direct = std::nullopt,
                     .headers = std::nullopt,
                     .needsPrivateHeaders = std::nullopt};
}

// The channel link is the record's own, else one built from the channel id, else the uploader's
// page. With no channel_url and the id "abc" it ends in "/channel/abc". The id goes before
// uploader_url, which is used only when neither of the others is there.
VideoMeta mainSiteMeta(const YTInfo& info) {
    std::optional<QString> channelURL = info.channel_url;
    if (!channelURL && info.channel_id)
        channelURL = QStringLiteral("https://") + VideoSite::webHost + QStringLiteral("/channel/") +
                     *info.channel_id;
    if (!channelURL)
        channelURL = info.uploader_url;
    VideoMeta meta = recordMeta(info);
    meta.id = info.id;
    meta.heatmap = info.heatmap.value_or(std::vector<HeatPoint>{});
    meta.channelURL = channelURL;
    return meta;
}

// The site's HLS master, the synthesised DASH playlist, or a muxed file, in
// that order of preference.
// The video's length on each of its tracks: a segment index that covers much
// less of it goes on in boxes further into the file.
std::vector<DASHTrack> withDuration(std::vector<DASHTrack> tracks, const YTInfo& info) {
    for (DASHTrack& track : tracks)
        track.duration = info.duration;
    return tracks;
}

// Forcing DASH only skips the HLS search: without tracks, a forced resolution still falls through
// to a muxed file. It throws noPlayableStream when all three choices fail.
StreamRef mainSiteStream(const YTInfo& info, const std::vector<YTFormat>& formats,
                         const std::vector<DASHTrack>& tracks) {
    const bool forced = forceDASH();
    if (!forced) {
        // The first format with such a manifest decides, whatever its own quality, because the
        // address taken is that of the manifest and not of the format.
        for (const YTFormat& format : formats)
            if (format.manifest_url && format.manifest_url->contains(QLatin1String("hls_variant")))
                return siteStream(*format.manifest_url, *format.manifest_url, true);
    }
    if (!tracks.empty()) {
        Log::info(QStringLiteral("no HLS manifest%1 \u2014 DASH fallback with %2 tracks")
                      .arg(forced ? QStringLiteral(" (forced)") : QString())
                      .arg(tracks.size()));
        // Video tracks come first, so the first one's address tells the expiry.
        return siteStream(dashMasterURL(info.id), tracks.front().url, true, tracks);
    }
    // Searched from the back, so the last muxed format with an address wins: of A, B and C, where
    // only A and B hold both picture and sound, B is played.
    for (auto format = formats.rbegin(); format != formats.rend(); ++format)
        if (hasMedia(format->vcodec) && hasMedia(format->acodec) && format->url)
            return siteStream(*format->url, *format->url, false);
    throw ResolverError::noPlayableStream();
}

} // namespace

QString dashMasterURL(const QString& videoID) {
    return QStringLiteral("orvane-dash://") + videoID + QStringLiteral("/master.m3u8");
}

// link and options are taken by value so that the coroutine owns them across its wait. engine is
// only a reference and must live until the task has ended.
QCoro::Task<Resolved> resolve(QString link, Engine& engine, ResolveOptions options) {
    QElapsedTimer elapsed;
    elapsed.start();
    if (!engine.isAvailable())
        throw ResolverError::toolMissing(QStringLiteral("yt-dlp"));

    json::Value payload{{"op", "resolve"}, {"url", link.toStdString()}};
    auto request = engine.request(std::move(payload));
    const QByteArray reply = co_await request;
    const YTInfo info = json::decode<YTInfo>(reply);

    // Checked before the site is looked at, so a video of another site that has not started is
    // reported in the same way.
    if (info.live_status == QLatin1String("is_upcoming"))
        throw ResolverError::upcoming(info.release_timestamp);

    Log::info(QStringLiteral("resolved ") + info.extractor_key.value_or(QStringLiteral("?")) +
              QLatin1Char(' ') + info.id + QStringLiteral(" in ") +
              QString::number(static_cast<double>(elapsed.nsecsElapsed()) / 1e9, 'f', 2) +
              QLatin1Char('s'));

    const Languages languages = options.languages ? *options.languages : Languages::current();
    // A record without an extractor key is handled as the main site's; only a key that is present
    // and differs goes to other().
    if (info.extractor_key && *info.extractor_key != QLatin1String("Youtube"))
        co_return other(info, languages);

    const std::vector<YTFormat> formats = info.formats.value_or(std::vector<YTFormat>{});
    // What counts is whether a function was given, not what it answers: one that returns false is
    // final and the platform is not asked.
    const bool av1 =
        options.av1InHardware ? options.av1InHardware() : platformHardwareDecode("av01");
    // The formats go through the selection twice: here with this machine's AV1 answer, for
    // playing, and below with AV1 allowed, for the copies. Both lists need the duration put on
    // their tracks.
    const std::vector<DASHTrack> tracks =
        withDuration(DASHTrackSelection::tracks(formats, av1), info);

    Resolved resolved;
    resolved.meta = mainSiteMeta(info);
    // Throws when nothing can be played, so the caller gets either a complete value or an error,
    // never a Resolved without a stream.
    resolved.stream = mainSiteStream(info, formats, tracks);
    resolved.captions = captionTracks(info, languages);
    resolved.storyboard = storyboard(formats);
    resolved.translatable = translatable(info);
    resolved.isLive = info.live_status == QLatin1String("is_live");
    // Device copies may use any codec, whatever this machine plays.
    resolved.portable = withDuration(DASHTrackSelection::tracks(formats, true), info);
    co_return resolved;
}

// The first match anywhere in the address is used, and a time already past is returned as it
// stands. The pattern is compiled once per thread.
Date expiry(const QString& url) {
    thread_local const QRegularExpression pattern(QStringLiteral("expire[/=](\\d+)"));
    const QRegularExpressionMatch match = pattern.match(url);
    if (match.hasMatch()) {
        bool ok = false;
        const qlonglong seconds = match.captured(1).toLongLong(&ok);
        // A run of digits too long for 64 bits fails to convert and is treated like an address
        // without an expiry.
        if (ok)
            return Date::fromUnixSeconds(static_cast<double>(seconds));
    }
    return Date::now().addingSeconds(defaultLifetime);
}

bool forceDASH() {
    return ResolverSettings::forceDASH();
}

// Chooses first and checks afterwards: if the widest storyboard lacks its height, rows or columns,
// the result is none, even when a narrower one is complete.
std::optional<Storyboard> storyboard(const std::vector<YTFormat>& formats) {
    const YTFormat* widest = nullptr;
    for (const YTFormat& format : formats) {
        if (!format.format_note || !format.format_note->startsWith(QLatin1String("storyboard")))
            continue;
        if (!format.fragments || format.fragments->empty())
            continue;
        // A missing width counts as 0, and among equal widths the first stays. Widths of 48, 160
        // and 320 give the 320 one.
        if (widest == nullptr || format.width.value_or(0) > widest->width.value_or(0))
            widest = &format;
    }
    if (widest == nullptr || !widest->width || !widest->height || !widest->rows || !widest->columns)
        return std::nullopt;
    // The first sheet's time stands for all of them, as the last may be only partly filled. With 5
    // rows, 5 columns and 50 seconds, a tile covers 2 seconds.
    const std::optional<double> sheetSeconds = widest->fragments->front().duration;
    // A sheet without tiles cannot divide its time among them.
    if (!sheetSeconds || !(*sheetSeconds > 0) || *widest->rows <= 0 || *widest->columns <= 0)
        return std::nullopt;
    // A tile count beyond the integer range is no sheet anyone can show.
    std::int64_t tilesPerSheet = 0;
    if (__builtin_mul_overflow(*widest->rows, *widest->columns, &tilesPerSheet))
        return std::nullopt;
    Storyboard board{.width = *widest->width,
                     .height = *widest->height,
                     .rows = *widest->rows,
                     .columns = *widest->columns,
                     .sheets = {},
                     .secondsPerTile = 0};
    for (const YTFragment& fragment : *widest->fragments)
        board.sheets.append(fragment.url);
    board.secondsPerTile = *sheetSeconds / static_cast<double>(tilesPerSheet);
    return board;
}

VideoMeta recordMeta(const YTInfo& info) {
    VideoMeta meta;
    meta.title = info.title;
    // The channel name falls back to the uploader and then to an empty string; a missing duration
    // becomes 0 and missing chapters an empty list.
    meta.channel = info.channel.value_or(info.uploader.value_or(QString()));
    meta.duration = info.duration.value_or(0);
    meta.thumbnail = info.thumbnail;
    meta.description = info.description;
    meta.language = info.language;
    meta.chapters = info.chapters.value_or(std::vector<Chapter>{});
    return meta;
}

// Any key with a hyphen is left out: "de", "en", "en-orig" and "pt-BR" give "de" and "en". A
// record without automatic captions gives an empty list.
QStringList translatable(const YTInfo& info) {
    QStringList languages;
    if (info.automatic_captions)
        for (const auto& [key, files] : *info.automatic_captions)
            if (!key.contains(QLatin1Char('-')))
                languages.append(key);
    // Plain code-unit order, as the keys are ASCII codes.
    std::sort(languages.begin(), languages.end());
    return languages;
}

} // namespace orvane::Resolver
