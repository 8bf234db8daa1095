// The run's first checks, on the video of the run's link: the player is
// muted, the engine is the bundled one, the link resolves and plays, the
// pictures decode, the stream came through the expected adapter, and
// chapters, heat map, transcript, captions, skip segments, audio tracks,
// storyboard previews, translated captions and comments arrive through the
// player model.
#pragma once

#include "SelfTest/RunContext.h"

#include <QCoroTask>

namespace orvane::SelfTest {

// "muted", "bundled engine" and "resolve", after the link was opened; on a
// resolve it keeps the model's metadata as the run's video. Whether the
// link resolved.
bool openingChecks(RunContext& run);
// From the video line to "comments". Leaves the captions switch as it found
// it, and the caption track too when one was selected.
QCoro::Task<> playbackChecks(RunContext& run);

} // namespace orvane::SelfTest
