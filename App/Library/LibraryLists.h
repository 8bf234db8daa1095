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
#include <vector>

namespace orvane {

enum class LibraryList { all, recentlyAdded, continueWatching, finished, downloaded };

namespace LibraryLists {

using Entries = QHash<QString, LibraryEntry>;

bool holds(LibraryList list, const LibraryEntry& entry);

// The list's entries in order, as pointers into entries: valid until the
// entries change. Among equal keys the hash's own order stays.
std::vector<const LibraryEntry*> sorted(const Entries& entries, LibraryList list);
std::vector<LibraryEntry> copied(const std::vector<const LibraryEntry*>& entries);

struct Head {
    QStringList ids;                 // every entry of the list, in its order
    std::vector<LibraryEntry> first; // copies of the first ones, at most the limit
};
Head head(const Entries& entries, LibraryList list, std::size_t limit);

qsizetype count(const Entries& entries, LibraryList list);

} // namespace LibraryLists

} // namespace orvane
