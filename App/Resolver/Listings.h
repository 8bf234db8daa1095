// Listings and search: the engine's flat listings of a playlist, channel or
// results page turned into rows the user picks from.
#pragma once

#include "Models/SearchResult.h"
#include "Resolver/Engine.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace orvane::Resolver {

// What one link lists.
struct Listing {
    QString title;   // playlist or channel name
    QString channel; // owner; empty when the engine names none
    std::vector<SearchResult> videos;
    bool isPage = false; // harvested from a web page rather than listed by the engine

    // The Add Videos sheet compares row states with this: owner and origin
    // take no part.
    bool operator==(const Listing& other) const {
        return title == other.title && videos == other.videos;
    }
};

// The duration filter of a search; the raw value is also its label and what
// the player keeps in the user defaults.
// `long_`: the word itself is reserved.
enum class SearchLength { any, medium, long_ };

// In picker order.
inline constexpr std::array<SearchLength, 3> allSearchLengths{
    SearchLength::any, SearchLength::medium, SearchLength::long_};
QString rawValue(SearchLength length);
// Only an exact raw value names a case.
std::optional<SearchLength> searchLength(const QString& raw);

// The engine's reply to a listing as list reads it: title, owner and a row
// for every entry that names a video (no row is no error here). Throws
// json::DecodeError for a reply that is no such object.
Listing listingOf(const QByteArray& reply);
// The engine's reply to a search (or a results page listed) as search reads
// it: rows only for ids of a key's shape, newest first when asked, undated
// ones last. Throws json::DecodeError like listingOf.
std::vector<SearchResult> searchRowsOf(const QByteArray& reply, bool newest);

// The videos behind a link that names several (trimmed; "https://" added when
// it has no scheme; a channel's root lists its uploads). Throws ResolverError
// (toolMissing "yt-dlp" before anything is sent; failed "No videos found at
// that link." when no entry gives a row), the engine's errors and
// json::DecodeError unchanged.
QCoro::Task<Listing> list(QString link, int limit, Engine& engine = Engine::shared());

// Searches the main site: the engine's own search for any length in
// relevance order, else the site's results page with its filter code.
// Rows are newest first when asked, undated ones last. Throws like list, but
// no hits give an empty list.
QCoro::Task<std::vector<SearchResult>> search(QString query, SearchLength length, bool newest,
                                              Engine& engine = Engine::shared());

} // namespace orvane::Resolver
