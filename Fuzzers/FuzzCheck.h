// What the fuzz targets hold their parsers to beyond "does not crash": a
// broken promise aborts, so libFuzzer (and the replay driver) keep the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace orvane::fuzz {

inline void require(bool holds, const char* promise) {
    if (holds)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

} // namespace orvane::fuzz
