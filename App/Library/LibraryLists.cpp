#include "Library/LibraryLists.h"

#include <algorithm>

namespace orvane::LibraryLists {

namespace {

Date sortKey(LibraryList list, const LibraryEntry& e) {
    switch (list) {
    case LibraryList::all:
    case LibraryList::recentlyAdded:
        return e.added.value_or(e.lastWatched);
    case LibraryList::continueWatching:
    case LibraryList::finished:
        return e.lastWatched;
    case LibraryList::downloaded:
        return e.download->date;
    }
    return e.lastWatched;
}

} // namespace

bool holds(LibraryList list, const LibraryEntry& e) {
    switch (list) {
    case LibraryList::all:
        return true;
    case LibraryList::recentlyAdded:
        return e.unstarted.value_or(false);
    case LibraryList::continueWatching:
        return !e.finished && !e.unstarted.value_or(false);
    case LibraryList::finished:
        return e.finished;
    case LibraryList::downloaded:
        return e.download.has_value();
    }
    return false;
}

std::vector<const LibraryEntry*> sorted(const Entries& entries, LibraryList list) {
    // Pointers are sorted, not entries.
    std::vector<const LibraryEntry*> out;
    for (const LibraryEntry& entry : entries)
        if (holds(list, entry))
            out.push_back(&entry);
    std::stable_sort(out.begin(), out.end(), [list](const LibraryEntry* a, const LibraryEntry* b) {
        return sortKey(list, *a) > sortKey(list, *b);
    });
    return out;
}

std::vector<LibraryEntry> copied(const std::vector<const LibraryEntry*>& entries) {
    std::vector<LibraryEntry> out;
    out.reserve(entries.size());
    for (const LibraryEntry* entry : entries)
        out.push_back(*entry);
    return out;
}

Head head(const Entries& entries, LibraryList list, std::size_t limit) {
    const std::vector<const LibraryEntry*> listed = sorted(entries, list);
    Head head;
    head.ids.reserve(static_cast<qsizetype>(listed.size()));
    for (const LibraryEntry* entry : listed)
        head.ids.append(entry->id);
    const std::size_t shown = std::min(limit, listed.size());
    head.first.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        head.first.push_back(*listed[i]);
    return head;
}

qsizetype count(const Entries& entries, LibraryList list) {
    return std::count_if(entries.cbegin(), entries.cend(),
                         [list](const LibraryEntry& entry) { return holds(list, entry); });
}

} // namespace orvane::LibraryLists
