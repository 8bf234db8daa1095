// The application uses the programs' shared descriptor owner.
#pragma once

#include "Posix/UniqueFd.h"

namespace orvane {

using posix::UniqueFd;

} // namespace orvane
