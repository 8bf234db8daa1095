// What a video list page shows, read afresh from the library on every
// change: its title, its entries in display order, its collection and the
// two texts of its empty state. Made for All Videos, Continue Watching,
// Watch Later, Finished and each collection.
#pragma once

#include "Models/LibraryEntry.h"
#include "Models/VideoCollection.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class Library;
class LibraryPage;

struct VideoListSource {
    std::function<QString()> title;
    std::function<std::vector<LibraryEntry>()> entries;
    std::function<std::optional<VideoCollection>()> collection;
    QString emptyTitle;
    QString emptyMessage;
    // Which videos the page shows, and in which order, depends on the
    // organisation too (a collection's members), not only on the entries.
    bool rowsFollowOrganization = false;

    // The list of a page; none for the pages that are no video list.
    static std::optional<VideoListSource> of(const LibraryPage& page, const Library& library);
};

} // namespace orvane
