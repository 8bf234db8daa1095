/*
 * Maps a page to its heading text with one switch and keeps no state, so callers must ask again
 * after a rename or a new query. Collections and channels are looked up in the library at each
 * call; the other pages have fixed titles, apart from the search page, which quotes the query.
 */
#include "Shell/LibraryPageTitle.h"

#include "Library/Library.h"
#include "Player/WindowState.h"

namespace orvane {

QString libraryPageTitle(const LibraryPage& page, const Library& library, const QString& query) {
    using Kind = LibraryPage::Kind;
    switch (page.kind()) {
    case Kind::collection:
        if (const auto collection = library.collection(page.collectionID()))
            return collection->name;
        // Reached when the library no longer knows the ID, so a page that is still open keeps a
        // heading.
        return QStringLiteral("Collection");
    case Kind::channel:
        if (const auto channel = library.channel(page.channelKey()))
            return channel->name;
        return QStringLiteral("Channel");
    case Kind::home:
        return QStringLiteral("Home");
    case Kind::upNext:
        return QStringLiteral("Up Next");
    case Kind::all:
        return QStringLiteral("All Videos");
    case Kind::continueWatching:
        return QStringLiteral("Continue Watching");
    case Kind::watchLater:
        return QStringLiteral("Watch Later");
    case Kind::finished:
        return QStringLiteral("Finished");
    case Kind::offline:
        return QStringLiteral("Offline");
    case Kind::devices:
        return QStringLiteral("iPhone & iPad");
    case Kind::search:
        if (query.isEmpty())
            return QStringLiteral("Search");
        return QStringLiteral("Results for \u201C") + query + QStringLiteral("\u201D");
    }
    // Only a kind without a case above gets here; it yields a null string.
    return {};
}

} // namespace orvane
