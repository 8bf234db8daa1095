// The engine's answers to a listing and to a search, as the resolver reads
// them into the rows the user picks from: every row names a video by a key
// that can name files later, and a search asked for its newest hits lists
// them newest first with the undated ones last.
#include "FuzzCheck.h"
#include "Models/VideoKey.h"
#include "Platform/Json/Json.h"
#include "Resolver/Listings.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace json = orvane::json;
namespace Resolver = orvane::Resolver;
using orvane::SearchResult;
namespace VideoKey = orvane::VideoKey;
using orvane::fuzz::require;

namespace {

void readListing(const QByteArray& reply) {
    Resolver::Listing listing;
    try {
        listing = Resolver::listingOf(reply);
    } catch (const json::DecodeError&) {
        return;
    }
    require(!listing.title.isEmpty(), "a listing has a title");
    for (const SearchResult& row : listing.videos) {
        require(!row.id.isEmpty(), "a listed row names its video");
        if (row.unconfirmed)
            require(row.page && row.page->startsWith(QLatin1String("http")),
                    "an unconfirmed row keeps the link it stands for");
        else
            require(VideoKey::isYouTube(row.id), "a confirmed row has a main-site id");
        (void)row.meta();
    }
}

void readSearch(const QByteArray& reply, bool newest) {
    std::vector<SearchResult> rows;
    try {
        rows = Resolver::searchRowsOf(reply, newest);
    } catch (const json::DecodeError&) {
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        require(rows[i].id.size() == 11 && VideoKey::isWellFormed(rows[i].id),
                "a search row has a key's shape");
        if (newest && i > 0 && rows[i].published)
            require(rows[i - 1].published && !(*rows[i - 1].published < *rows[i].published),
                    "the newest hits come first, the undated ones last");
        (void)rows[i].meta();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readListing(reply);
    readSearch(reply, false);
    readSearch(reply, true);
    return 0;
}
