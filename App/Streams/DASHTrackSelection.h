// Picks the DASH tracks the player and the downloads use from the engine's
// formats: every qualifying video-only track in the engine's order, then the
// best AAC audio track per language, default track first.
#pragma once

#include "Models/YTFormat.h"
#include "Streams/DASHTrack.h"

#include <vector>

namespace orvane::DASHTrackSelection {

// Video tracks are H.264, or also AV1 when allowAV1; WebM and muxed formats
// are never taken. Empty when no video track qualifies, whatever audio
// exists. Pure; never fails.
std::vector<DASHTrack> tracks(const std::vector<YTFormat>& formats, bool allowAV1);

} // namespace orvane::DASHTrackSelection
