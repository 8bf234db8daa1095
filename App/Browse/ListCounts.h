// How many entries each of a few of the library's derived lists holds, kept
// as single entries change: a saved position costs the count by that one
// entry, not by the library. Which lists hold each entry is remembered, so
// that a change or a removal takes it out of the lists it was in.
#pragma once

#include "Library/Library.h"
#include "Library/LibraryLists.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

namespace orvane {

class ListCounts {
public:
    // At most eight lists.
    explicit ListCounts(std::vector<LibraryList> lists);

    // Counts every entry afresh.
    void recount(const Library::Entries& entries);
    // Counts the named entries again (stored, changed or removed).
    void recount(const Library::Entries& entries, const QSet<QString>& ids);

    qsizetype count(LibraryList list) const;

private:
    using Lists = std::uint8_t; // bit i: the entry is in lists_[i]
    Lists listsHolding(const LibraryEntry& entry) const;
    void add(Lists lists, int sign);

    std::vector<LibraryList> lists_;
    std::vector<qsizetype> counts_;
    QHash<QString, Lists> held_; // only entries some list holds
};

} // namespace orvane
