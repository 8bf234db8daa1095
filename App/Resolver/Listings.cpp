/*
 * Asks the engine for flat listings and turns its JSON replies into rows. The coroutines list and
 * search build a payload, check that the engine is available, await the reply and hand the bytes
 * to listingOf or searchRowsOf. Those decode into structs whose fields are all optional and keep
 * the entries that listRow or searchRow accepts. An entry without a usable id or link is skipped
 * rather than treated as an error.
 */
#include "Resolver/Listings.h"

#include "Models/VideoID.h"
#include "Models/VideoKey.h"
#include "Models/VideoSite.h"
#include "Resolver/ResolverError.h"

#include <QRegularExpression>
#include <algorithm>

namespace orvane::Resolver {
namespace {

const QString engineTool = QStringLiteral("yt-dlp");

// One entry of the engine's flat listing; every key may be absent.
struct ListEntry {
    std::optional<QString> id, title, channel, uploader, url, ieKey;
    std::optional<double> duration;

    static ListEntry fromJson(const json::ObjectReader& r) {
        return ListEntry{
            .id = r.optional<QString>("id"),
            .title = r.optional<QString>("title"),
            .channel = r.optional<QString>("channel"),
            .uploader = r.optional<QString>("uploader"),
            .url = r.optional<QString>("url"),
            .ieKey = r.optional<QString>("ie_key"),
            .duration = r.optional<double>("duration"),
        };
    }
};

struct ListReply {
    std::optional<QString> title, channel, uploader;
    std::optional<std::vector<ListEntry>> entries;

    static ListReply fromJson(const json::ObjectReader& r) {
        return ListReply{
            .title = r.optional<QString>("title"),
            .channel = r.optional<QString>("channel"),
            .uploader = r.optional<QString>("uploader"),
            .entries = r.optional<std::vector<ListEntry>>("entries"),
        };
    }
};

struct SearchEntry {
    std::optional<QString> id, title, channel, uploader, liveStatus, channelID;
    std::optional<double> duration, timestamp;

    static SearchEntry fromJson(const json::ObjectReader& r) {
        return SearchEntry{
            .id = r.optional<QString>("id"),
            .title = r.optional<QString>("title"),
            .channel = r.optional<QString>("channel"),
            .uploader = r.optional<QString>("uploader"),
            .liveStatus = r.optional<QString>("live_status"),
            .channelID = r.optional<QString>("channel_id"),
            .duration = r.optional<double>("duration"),
            .timestamp = r.optional<double>("timestamp"),
        };
    }
};

struct SearchReply {
    std::optional<std::vector<SearchEntry>> entries;

    static SearchReply fromJson(const json::ObjectReader& r) {
        return SearchReply{.entries = r.optional<std::vector<SearchEntry>>("entries")};
    }
};

// A channel's root page (any subdomain) by handle, id, custom or user name,
// with at most a final "/": nothing after the name, no query, no fragment.
const QRegularExpression& channelRoot() {
    thread_local const QRegularExpression pattern(
        QRegularExpression::escape(VideoSite::mainDomain) +
        QStringLiteral("/(?:@|channel/|c/|user/)[^/?#]+/?$"));
    return pattern;
}

// Sends a channel's root to its uploads tab; other links are only trimmed and given a scheme. A
// link ending in /@name/ loses the final slash and becomes /@name/videos, while /@name/streams
// already names a tab, fails channelRoot and isn't extended.
QString listedLink(const QString& link) {
    QString url = link.trimmed();
    if (!url.contains(QLatin1String("://")))
        url.prepend(QLatin1String("https://"));
    if (channelRoot().match(url).hasMatch()) {
        if (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        url.append(QLatin1String("/videos"));
    }
    return url;
}

// The owner comes from the entry's channel, then its uploader, then the owner of the whole
// listing, which covers replies that name it only at the top. An untitled entry shows its id.
SearchResult siteRow(const QString& id, const ListEntry& entry, const QString& listingChannel) {
    SearchResult row;
    row.id = id;
    row.title = entry.title.value_or(id);
    row.channel = entry.channel.value_or(entry.uploader.value_or(listingChannel));
    row.duration = entry.duration;
    return row;
}

// Tries an id that VideoKey accepts, then a link VideoID can read, then any other http link as an
// unconfirmed row. The ie_key must be Youtube or absent for the first step, so that another site's
// id of the same shape isn't taken for one of the main site.
std::optional<SearchResult> listRow(const ListEntry& entry, const QString& listingChannel) {
    if (entry.id && VideoKey::isYouTube(*entry.id) &&
        (!entry.ieKey || *entry.ieKey == QLatin1String("Youtube")))
        return siteRow(*entry.id, entry, listingChannel);
    if (!entry.url)
        return std::nullopt;
    const QString& url = *entry.url;
    // A nested listing (a channel's tab) is not a video.
    if (!url.startsWith(QLatin1String("http")) || entry.ieKey == QLatin1String("YoutubeTab"))
        return std::nullopt;
    if (const std::optional<QString> id = VideoID::from(url))
        return siteRow(*id, entry, listingChannel);
    // Another site's link: the engine confirms it (and gives its key) later,
    // so the link stands in for the id until then.
    SearchResult row = siteRow(url, entry, listingChannel);
    row.title = entry.title.value_or(url);
    row.page = url;
    row.unconfirmed = true;
    return row;
}

// A reply without a title is called Playlist. The pattern is anchored at the end, so "Birds -
// Videos" becomes "Birds" while "Birds - Videos 2" is kept whole.
QString listingTitle(const std::optional<QString>& title) {
    // A channel's uploads tab is titled "<name> - Videos".
    thread_local const QRegularExpression videosSuffix(QStringLiteral(" - Videos$"));
    QString text = title.value_or(QStringLiteral("Playlist"));
    text.remove(videosSuffix);
    return text;
}

// The results-page code of a filtered search, already percent-encoded.
QLatin1StringView resultsCode(SearchLength length, bool newest) {
    // search comes here with any only when newest is set, so that case needn't look at the flag.
    // The codes go into the URL as they stand; encoding them again would turn %3D into %253D.
    switch (length) {
    case SearchLength::any:
        return QLatin1StringView("CAI%3D");
    case SearchLength::medium:
        return newest ? QLatin1StringView("CAISAhgD") : QLatin1StringView("EgIYAw%3D%3D");
    case SearchLength::long_:
        return newest ? QLatin1StringView("CAISAhgC") : QLatin1StringView("EgIYAg%3D%3D");
    }
    return QLatin1StringView("CAI%3D");
}

// A query value may keep the characters of a URL query except the ones that
// would end or split it.
QString encodedQuery(const QString& text) {
    // The characters &, =, + and # aren't in the exclusion list, so they are escaped: a&b c
    // becomes a%26b%20c. Left alone, the & would start a new parameter and cut the query short.
    const QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:@/"));
    return encoded.isEmpty() ? text : QString::fromLatin1(encoded);
}

std::optional<SearchResult> searchRow(const SearchEntry& entry) {
    // Ids name cache and sync files later: anything but a key's shape is
    // dropped here.
    if (!entry.id || entry.id->size() != 11 || !VideoKey::isWellFormed(*entry.id))
        return std::nullopt;
    SearchResult row;
    row.id = *entry.id;
    row.title = entry.title.value_or(*entry.id);
    row.channel = entry.channel.value_or(entry.uploader.value_or(QString()));
    row.duration = entry.duration;
    if (entry.timestamp)
        row.published = Date::fromUnixSeconds(*entry.timestamp);
    if (entry.channelID)
        row.channelURL = QStringLiteral("https://") + VideoSite::webHost +
                         QStringLiteral("/channel/") + *entry.channelID;
    row.isLive = entry.liveStatus == QLatin1String("is_live");
    return row;
}

} // namespace

// The player stores this wording, so changing it would make searchLength return nothing for a
// choice saved before.
QString rawValue(SearchLength length) {
    switch (length) {
    case SearchLength::any:
        return QStringLiteral("Any Length");
    case SearchLength::medium:
        return QStringLiteral("4\u201320 min");
    case SearchLength::long_:
        return QStringLiteral("Over 20 min");
    }
    return {};
}

std::optional<SearchLength> searchLength(const QString& raw) {
    for (SearchLength length : allSearchLengths)
        if (rawValue(length) == raw)
            return length;
    return std::nullopt;
}

Listing listingOf(const QByteArray& result) {
    const ListReply reply = json::decode<ListReply>(result);
    Listing listing;
    // The owner must be settled before the loop, because listRow falls back on it for entries that
    // name no channel or uploader.
    listing.channel = reply.channel.value_or(reply.uploader.value_or(QString()));
    if (reply.entries)
        for (const ListEntry& entry : *reply.entries)
            if (std::optional<SearchResult> row = listRow(entry, listing.channel))
                listing.videos.push_back(std::move(*row));
    listing.title = listingTitle(reply.title);
    return listing;
}

std::vector<SearchResult> searchRowsOf(const QByteArray& result, bool newest) {
    const SearchReply reply = json::decode<SearchReply>(result);
    std::vector<SearchResult> rows;
    if (reply.entries)
        for (const SearchEntry& entry : *reply.entries)
            if (std::optional<SearchResult> row = searchRow(entry))
                rows.push_back(std::move(*row));
    // The sort is stable, so rows with the same date, and undated rows among themselves, keep the
    // engine's order.
    if (newest)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const SearchResult& a, const SearchResult& b) {
                             // A dated row goes before an undated one, and two undated rows count
                             // as equal, which keeps this a valid strict ordering. Rows dated
                             // none, 5 and 9 come out as 9, 5, none.
                             if (!b.published)
                                 return a.published.has_value();
                             return a.published && *a.published > *b.published;
                         });
    return rows;
}

// link is taken by value, so the coroutine keeps its own copy while suspended; engine is only a
// reference and must outlive the task.
QCoro::Task<Listing> list(QString link, int limit, Engine& engine) {
    const QString url = listedLink(link);
    if (!engine.isAvailable())
        throw ResolverError::toolMissing(engineTool);
    json::Value payload{{"op", "list"}, {"url", url.toStdString()}, {"limit", limit}};
    auto request = engine.request(std::move(payload));
    const QByteArray result = co_await request;
    Listing listing = listingOf(result);
    // Entries may have been present and all rejected; that ends in the same error as an empty
    // reply.
    if (listing.videos.empty())
        throw ResolverError::failed(QStringLiteral("No videos found at that link."));
    co_return listing;
}

QCoro::Task<std::vector<SearchResult>> search(QString query, SearchLength length, bool newest,
                                              Engine& engine) {
    json::Value payload;
    // Only relevance order at any length uses the engine's search op, with 20 rows at most. Every
    // other choice lists the site's results page with a filter code and a limit of 30. Both
    // replies go through searchRowsOf.
    if (length == SearchLength::any && !newest) {
        payload = {{"op", "search"}, {"query", query.toStdString()}, {"limit", 20}};
    } else {
        // Joined with + because QString::arg could take escapes such as %20 for place markers.
        const QString url = QStringLiteral("https://") + VideoSite::webHost +
                            QStringLiteral("/results?search_query=") + encodedQuery(query) +
                            QStringLiteral("&sp=") + resultsCode(length, newest);
        payload = {{"op", "list"}, {"url", url.toStdString()}, {"limit", 30}};
    }
    if (!engine.isAvailable())
        throw ResolverError::toolMissing(engineTool);
    auto request = engine.request(std::move(payload));
    const QByteArray result = co_await request;
    co_return searchRowsOf(result, newest);
}

} // namespace orvane::Resolver
