/*
 * Keeps one tally per list by remembering, for each entry, a bit mask of the lists that held it
 * when it was last counted. The full recount rebuilds masks and tallies together; the one by ids
 * takes off what the old mask says, then adds what the entry matches now. Masks and tallies have
 * to change in step, or later subtractions would be wrong.
 */
#include "Browse/ListCounts.h"

#include <algorithm>

namespace orvane {

ListCounts::ListCounts(std::vector<LibraryList> lists)
    : lists_(std::move(lists)), counts_(lists_.size(), 0) {
    // The mask has eight bits: the cast would cut off a ninth list's bit, leaving its tally at
    // zero.
    Q_ASSERT(lists_.size() <= 8);
}

ListCounts::Lists ListCounts::listsHolding(const LibraryEntry& entry) const {
    Lists lists = 0;
    for (std::size_t i = 0; i < lists_.size(); ++i)
        if (LibraryLists::holds(lists_[i], entry))
            lists |= static_cast<Lists>(1u << i);
    return lists;
}

void ListCounts::add(Lists lists, int sign) {
    for (std::size_t i = 0; i < lists_.size(); ++i)
        if (lists & (1u << i))
            counts_[i] += sign;
}

void ListCounts::recount(const Library::Entries& entries) {
    std::fill(counts_.begin(), counts_.end(), 0);
    held_.clear();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const Lists lists = listsHolding(it.value());
        if (lists == 0)
            continue;
        held_.insert(it.key(), lists);
        add(lists, 1);
    }
}

void ListCounts::recount(const Library::Entries& entries, const QSet<QString>& ids) {
    for (const QString& id : ids) {
        // The old mask, not the entry's present state, tells which tallies to lower: mask 5 takes
        // one from lists 0 and 2.
        if (const auto was = held_.constFind(id); was != held_.cend()) {
            add(*was, -1);
            held_.erase(was);
        }
        const auto entry = entries.constFind(id);
        // A removed entry has already lost its old share above.
        if (entry == entries.cend())
            continue;
        const Lists lists = listsHolding(*entry);
        if (lists == 0)
            continue;
        held_.insert(id, lists);
        add(lists, 1);
    }
}

qsizetype ListCounts::count(LibraryList list) const {
    const auto at = std::find(lists_.begin(), lists_.end(), list);
    return at == lists_.end() ? 0 : counts_[static_cast<std::size_t>(at - lists_.begin())];
}

} // namespace orvane
