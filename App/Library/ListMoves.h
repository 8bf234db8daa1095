// The reordering rule of dragged rows: the rows at the given offsets move, in
// their relative order, to just before the row that was at destination
// (offsets and destination count in the list before the move).
#pragma once

#include <QSet>
#include <algorithm>
#include <utility>

namespace orvane {

// Offsets outside the list are ignored; destination is clamped to 0…size.
template <class List> List movingRows(const List& list, const QSet<int>& offsets, int destination) {
    const int size = static_cast<int>(list.size());
    destination = std::clamp(destination, 0, size);
    List before, moved, after;
    for (int i = 0; i < size; ++i) {
        if (offsets.contains(i))
            moved.push_back(list[i]);
        else if (i < destination)
            before.push_back(list[i]);
        else
            after.push_back(list[i]);
    }
    for (auto& row : moved)
        before.push_back(std::move(row));
    for (auto& row : after)
        before.push_back(std::move(row));
    return before;
}

} // namespace orvane
