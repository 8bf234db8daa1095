/*
 * Decides which entries belong to a derived list and in what order, and gives the result whole, as
 * a count, or as a count with the first few. Membership and sort key come from holds and sortKey
 * alone, so sorted, count and tops agree with each other. For tops, each list gets a collector
 * that sees every entry once and keeps a heap no larger than the limit. Results other than those
 * of copied point into the entries passed in.
 */
#include "Library/LibraryLists.h"

#include <algorithm>

namespace orvane::LibraryLists {

namespace {

// A list's first entries while the pass goes on: a heap whose front is the
// one that comes last, so that an entry coming before it takes its place.
class FirstOnes {
public:
    FirstOnes(LibraryList list, std::size_t limit) : list_(list), limit_(limit) {
        held_.reserve(limit);
    }

    // Counts each entry the list holds, even when it is not kept. With limit 2 and keys 5, 3, 4
    // the heap fills with 5 and 3; then 4 comes before the front, 3, and replaces it, while the
    // count ends at 3.
    void offer(const LibraryEntry& entry, std::size_t order) {
        if (!holds(list_, entry))
            return;
        ++count_;
        // With limit 0 the heap stays empty, so this return also keeps front() below from being
        // called on an empty vector.
        if (limit_ == 0)
            return;
        const Held candidate{sortKey(list_, entry), order, &entry};
        if (held_.size() < limit_) {
            held_.push_back(candidate);
            std::push_heap(held_.begin(), held_.end(), comesBefore);
        } else if (comesBefore(candidate, held_.front())) {
            // pop_heap moves the front to the back, where it is overwritten; push_heap then
            // restores the heap.
            std::pop_heap(held_.begin(), held_.end(), comesBefore);
            held_.back() = candidate;
            std::push_heap(held_.begin(), held_.end(), comesBefore);
        }
    }

    Top take() {
        // Sorting ends the heap order that offer relies on, so take comes last.
        std::sort_heap(held_.begin(), held_.end(), comesBefore);
        Top top;
        top.count = count_;
        top.first.reserve(held_.size());
        for (const Held& held : held_)
            top.first.push_back(held.entry);
        return top;
    }

private:
    struct Held {
        Date key;
        std::size_t order; // place in the entries' own order, which breaks ties
        const LibraryEntry* entry;
    };
    // Newest first; among equal keys the entries' own order, as a stable sort keeps it.
    static bool comesBefore(const Held& a, const Held& b) {
        if (a.key != b.key)
            return a.key > b.key;
        return a.order < b.order;
    }

    LibraryList list_;
    std::size_t limit_;
    qsizetype count_ = 0;
    std::vector<Held> held_;
};

} // namespace

Date sortKey(LibraryList list, const LibraryEntry& e) {
    switch (list) {
    case LibraryList::all:
    case LibraryList::recentlyAdded:
        return e.added.value_or(e.lastWatched);
    case LibraryList::continueWatching:
    case LibraryList::finished:
        return e.lastWatched;
    case LibraryList::downloaded:
        // Only entries with a download are in this list.
        return e.download ? e.download->date : e.lastWatched;
    }
    return e.lastWatched;
}

bool holds(LibraryList list, const LibraryEntry& e) {
    switch (list) {
    case LibraryList::all:
        return true;
    case LibraryList::recentlyAdded:
        return e.unstarted.value_or(false);
    case LibraryList::continueWatching:
        // An entry without an unstarted value counts as started, so it lands here unless finished.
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

qsizetype count(const Entries& entries, LibraryList list) {
    return std::count_if(entries.cbegin(), entries.cend(),
                         [list](const LibraryEntry& entry) { return holds(list, entry); });
}

std::vector<Top> tops(const Entries& entries, std::span<const LibraryList> lists,
                      std::size_t limit) {
    std::vector<FirstOnes> firstOnes;
    firstOnes.reserve(lists.size());
    for (const LibraryList list : lists)
        firstOnes.emplace_back(list, limit);
    // Counts every entry, held or not, in the hash's iteration order; this makes ties fall as in
    // the stable sort of sorted().
    std::size_t order = 0;
    for (const LibraryEntry& entry : entries) {
        for (FirstOnes& list : firstOnes)
            list.offer(entry, order);
        ++order;
    }
    std::vector<Top> out;
    out.reserve(firstOnes.size());
    for (FirstOnes& list : firstOnes)
        out.push_back(list.take());
    return out;
}

} // namespace orvane::LibraryLists
