// Short display texts of the sync views: a clock text for a number of
// seconds and a size text for a number of bytes, the same in every locale.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::sync::Clock {

// "m:ss" below an hour, "h:mm:ss" from an hour on; rounded to the nearest
// second (halves away from zero), negative (and not-a-number) as 0.
std::string string(double seconds);

// "1.3 GB" from 10^9 bytes on (one decimal), else whole millions, at least
// one: "1 MB".
std::string bytes(std::int64_t bytes);

} // namespace orvane::sync::Clock
