// Where a clip saved from a moment of the loaded video ends.
#pragma once

namespace orvane {

class PlayerModel;

// The earliest of: the first bookmark more than a second after t, the end
// of the chapter at t and the video's length (a length of 0 is unknown and
// bounds nothing; with no bound at all the clip is empty, ending at t).
double clipEnd(const PlayerModel& model, double t);

} // namespace orvane
