// A count in the current locale's short compact notation ("950", "1.2K",
// "3M" in English), as like counts are shown.
#pragma once

#include <QString>
#include <cstdint>

namespace orvane {

// Falls back to the plain digits when the locale data cannot format it.
QString compactCount(std::int64_t count);

} // namespace orvane
