// Switches of the resolver that the user or the environment sets, read
// afresh on every use so a change takes effect with the next resolution.
#pragma once

namespace orvane {

struct ResolverSettings {
    // ORVANE_FORCE_DASH="1" in the environment, else the user-defaults
    // boolean "forceDASH" (absent: false).
    static bool forceDASH();

    ResolverSettings() = delete;
};

} // namespace orvane
