// The transcoding stack owns descriptors and makes its close-on-exec pipes
// with the programs' shared POSIX helpers.
#pragma once

#include "Posix/UniqueFd.h"

namespace trelix {

using orvane::posix::makePipe;
using orvane::posix::PipePair;
using orvane::posix::setNonBlocking;
using orvane::posix::UniqueFd;

} // namespace trelix
