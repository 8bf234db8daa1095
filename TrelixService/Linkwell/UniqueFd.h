// Linkwell passes descriptors around as the transcoding stack's one owner
// type.
#pragma once

#include "Support/UniqueFd.h"

namespace linkwell {

using trelix::makePipe;
using trelix::PipePair;
using trelix::setNonBlocking;
using trelix::UniqueFd;

} // namespace linkwell
