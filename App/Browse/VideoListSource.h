// What a video list page shows, read afresh from the library on every
// change: its title, its entries in display order, its collection and the
// two texts of its empty state. Made for All Videos, Continue Watching,
// Watch Later, Finished and each collection.
#pragma once

#include "Library/LibraryLists.h"
#include "Models/LibraryEntry.h"
#include "Models/VideoCollection.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class Library;
class LibraryPage;

// How a list's rows follow a change of a few entries (the ones the library
// names as it changes them) without the whole list being read again.
struct EntryPlacement {
    enum class Kind {
        readAgain, // any list: read whole on every change
        derived,   // one of the library's derived lists: by its filter and order
        members,   // a collection's members in its order: drawn again where they are
    };
    Kind kind = Kind::readAgain;
    LibraryList list = LibraryList::all; // the derived list

    static EntryPlacement derivedList(LibraryList list) { return {Kind::derived, list}; }
    static EntryPlacement collectionMembers() { return {Kind::members, LibraryList::all}; }
};

struct VideoListSource {
    std::function<QString()> title;
    std::function<std::vector<LibraryEntry>()> entries;
    std::function<std::optional<VideoCollection>()> collection;
    QString emptyTitle;
    QString emptyMessage;
    // Which videos the page shows, and in which order, depends on the
    // organisation too (a collection's members), not only on the entries.
    bool rowsFollowOrganization = false;
    // A position saved while a video plays changes one entry: the page
    // moves, adds or drops that row alone.
    EntryPlacement placement;

    // The list of a page; none for the pages that are no video list.
    static std::optional<VideoListSource> of(const LibraryPage& page, const Library& library);
};

} // namespace orvane
