// The service's two interfaces as the client uses them: those of
// TrelixInterfaces, except that log lines and version reports are decoded
// by the client's own decoders. The framework's decoders of FFmpegStatus and
// FFmpegVersion read each text through a pointer into a temporary that is
// already gone, which garbles every text too long to be stored inline; these
// copy each text while its object is alive.
#pragma once

#include "Linkwell/Interface.h"

namespace trelix::client_interfaces {

linkwell::Interface invoke();
linkwell::Interface status();

} // namespace trelix::client_interfaces
