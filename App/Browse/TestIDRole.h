// The item-data role under which item-view rows that are no widgets of
// their own carry their test identifier; the UI automation reads it to find
// such a row through its model index.
#pragma once

#include <Qt>

namespace orvane {

inline constexpr int testIDRole = Qt::UserRole + 0x100;

} // namespace orvane
