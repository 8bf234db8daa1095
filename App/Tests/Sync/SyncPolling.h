// Runs one poll of the sync engine to its end, its folder work included.
#pragma once

#include "Sync/Sync.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

namespace orvane::testing {

inline void pollAndWait(Sync& sync) {
    const std::uint64_t poll = sync.tick();
    EXPECT_TRUE(waitUntil([&] { return sync.polled(poll); }, 30000)) << "the poll did not end";
}

} // namespace orvane::testing
