/*
 * Turns a library page into functions and fixed texts that a list page can use again after each
 * library change. The page's kind decides how the entries are read and which placement goes with
 * them: some kinds read a list the library derives, the others join a collection's video ids with
 * the library's entries. The functions keep a pointer to the library and read it only when called,
 * so the library must outlive the source.
 */
#include "Browse/VideoListSource.h"

#include "Browse/LibraryPageView.h"
#include "Library/Library.h"
#include "Player/WindowState.h"

namespace orvane {

namespace {

// Keeps the collection's order and skips an id that has no entry: videos a, b, c without an entry
// for b give a, c. No collection gives an empty list.
std::vector<LibraryEntry> members(const Library& library,
                                  const std::optional<VideoCollection>& collection) {
    std::vector<LibraryEntry> entries;
    if (!collection)
        return entries;
    for (const QString& id : collection->videos) {
        const auto entry = library.entries().constFind(id);
        if (entry != library.entries().constEnd())
            entries.push_back(*entry);
    }
    return entries;
}

} // namespace

std::optional<VideoListSource> VideoListSource::of(const LibraryPage& page,
                                                   const Library& library) {
    using Kind = LibraryPage::Kind;
    // The lambdas copy this pointer; capturing the reference parameter by value would ask for a
    // copy of the library itself.
    const Library* lib = &library;
    VideoListSource source;
    source.title = [page, lib] {
        return LibraryPageView::title(page, *lib, {});
    };
    // The derived lists keep this default. It has to be callable, as calling an empty
    // std::function throws.
    source.collection = [] {
        return std::optional<VideoCollection>();
    };
    switch (page.kind()) {
    case Kind::all:
        source.placement = EntryPlacement::derivedList(LibraryList::all);
        source.entries = [lib] {
            return lib->all();
        };
        source.emptyTitle = QStringLiteral("Your library is empty");
        source.emptyMessage = QStringLiteral("Videos you watch or add appear here.");
        return source;
    case Kind::continueWatching:
        source.placement = EntryPlacement::derivedList(LibraryList::continueWatching);
        source.entries = [lib] {
            return lib->continueWatching();
        };
        source.emptyTitle = QStringLiteral("Nothing in progress");
        source.emptyMessage =
            QStringLiteral("Videos you've started and haven't finished appear here.");
        return source;
    case Kind::finished:
        source.placement = EntryPlacement::derivedList(LibraryList::finished);
        source.entries = [lib] {
            return lib->finished();
        };
        source.emptyTitle = QStringLiteral("Nothing finished yet");
        source.emptyMessage = QStringLiteral("Videos you watch to the end appear here.");
        return source;
    case Kind::watchLater:
        source.rowsFollowOrganization = true;
        source.placement = EntryPlacement::collectionMembers();
        source.collection = [lib] {
            return std::optional<VideoCollection>(lib->watchLater());
        };
        source.entries = [lib] {
            return members(*lib, lib->watchLater());
        };
        source.emptyTitle = QStringLiteral("Nothing saved for later");
        source.emptyMessage =
            QStringLiteral("Press Ctrl+D while watching, or right-click a video, to save it here.");
        return source;
    case Kind::collection: {
        // Only the id is captured, so each call looks the collection up again and sees its current
        // name and videos.
        const QUuid id = page.collectionID();
        source.rowsFollowOrganization = true;
        source.placement = EntryPlacement::collectionMembers();
        source.collection = [lib, id] {
            return lib->collection(id);
        };
        source.entries = [lib, id] {
            return members(*lib, lib->collection(id));
        };
        source.emptyTitle = QStringLiteral("This collection is empty");
        source.emptyMessage =
            QStringLiteral("Drag videos onto it in the sidebar, or press Ctrl+D while watching.");
        return source;
    }
    default:
        return std::nullopt;
    }
}

} // namespace orvane
