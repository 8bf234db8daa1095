// The polling wait of every self-test check: the condition is tested on the
// main thread about ten times a second until it holds or the time is up, and
// once more after the deadline, so that main-thread work (the player, the
// download manager) runs between two tests.
#pragma once

#include <QCoroTask>
#include <functional>

namespace orvane {

class Clock;

namespace SelfTest {

// True as soon as condition holds; else the value of one last test once
// seconds have passed on clock. With 0 seconds or less the condition is
// tested exactly once. A sleep cut short by a stop is not an end: the
// polling goes on until the deadline.
QCoro::Task<bool> wait(Clock& clock, double seconds, std::function<bool()> condition);

} // namespace SelfTest
} // namespace orvane
