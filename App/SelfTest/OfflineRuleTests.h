// The self-test's checks of the automatic-download rules: Up Next and
// collection rules, the space limit, asked-for downloads, removing finished
// downloads, removing a video from the library and repairing a damaged
// download. They work with fake entries ("SelfTest…") and the download
// manager paused, so nothing is really downloaded, and put the user's rules
// back at the end.
#pragma once

#include "Models/VideoMeta.h"
#include "SelfTest/CheckReporter.h"

namespace orvane {

class Downloads;
class PlayerModel;

namespace SelfTest {

// Nine checks through check, in order; runs without suspending. meta is the
// run's test video, already in the library.
void offlineRules(PlayerModel& model, Downloads& downloads, const VideoMeta& meta,
                  const Check& check);

// The 96 bytes of a download with an "ftyp" and a "moov" box and no "mdat".
QByteArray damagedDownload();

} // namespace SelfTest
} // namespace orvane
