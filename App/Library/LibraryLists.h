// The library's derived lists (all videos, recently added, continue
// watching, finished, downloaded): which entries each holds and in which
// order, newest first. The store builds its lists from them, and views that
// show only a count or the first few entries of a list use them so as not to
// copy the rest.
#pragma once

#include "Models/LibraryEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <span>
#include <vector>

namespace orvane {

enum class LibraryList { all, recentlyAdded, continueWatching, finished, downloaded };

namespace LibraryLists {

using Entries = QHash<QString, LibraryEntry>;

bool holds(LibraryList list, const LibraryEntry& entry);
// What the list orders its entries by, the newest (largest) first.
Date sortKey(LibraryList list, const LibraryEntry& entry);

// The list's entries in order, as pointers into entries: valid until the
// entries change. Among equal keys the hash's own order stays.
std::vector<const LibraryEntry*> sorted(const Entries& entries, LibraryList list);
std::vector<LibraryEntry> copied(const std::vector<const LibraryEntry*>& entries);

qsizetype count(const Entries& entries, LibraryList list);

struct Top {
    qsizetype count = 0;                    // the entries the list holds
    std::vector<const LibraryEntry*> first; // its first ones, at most the limit, in order
};
// The first entries of each list (as sorted() orders them, ties included)
// and how many it holds, in one pass over the entries that keeps only the
// first few: a view that shows a handful of a long list neither sorts nor
// copies the rest. Pointers into entries, valid until the entries change;
// one Top per list, in the lists' order.
std::vector<Top> tops(const Entries& entries, std::span<const LibraryList> lists,
                      std::size_t limit);

} // namespace LibraryLists

} // namespace orvane
