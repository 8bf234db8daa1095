// The application uses the same descriptor owner as the transcoding stack.
#pragma once

#include "Support/UniqueFd.h"

namespace orvane {

using trelix::UniqueFd;

} // namespace orvane
