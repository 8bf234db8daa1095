// What a job's event stream carries: a progress snapshot or a log line.
#pragma once

#include "Trelix/LogMessage.h"
#include "Trelix/Progress.h"

#include <variant>

namespace trelix {

using JobEvent = std::variant<Progress, LogMessage>;

} // namespace trelix
