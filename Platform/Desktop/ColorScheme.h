// The colour scheme a desktop asks applications for.
#pragma once

namespace orvane {

// The freedesktop values: the Settings portal sends 0, 1 and 2 for these.
enum class ColorScheme { noPreference = 0, dark = 1, light = 2 };

} // namespace orvane
