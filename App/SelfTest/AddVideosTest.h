// The self-test's check of adding many videos at once: a playlist listed
// through the resolver engine goes into the library, a new collection and the
// end of Up Next, and is taken away again afterwards.
#pragma once

#include "SelfTest/CheckReporter.h"

#include <QCoroTask>
#include <QString>

namespace orvane {

class Engine;
class PlayerModel;

namespace SelfTest {

// One check, "add videos". Listing failures end it with "playlist lookup
// failed" and no change. Afterwards the new entries and the collection are
// gone and Up Next holds what it held, except that listed videos that were
// in it already now stand at its end.
QCoro::Task<> addVideos(PlayerModel& model, Engine& engine, QString playlist, Check check);

} // namespace SelfTest
} // namespace orvane
