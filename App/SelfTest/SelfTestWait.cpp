#include "SelfTest/SelfTestWait.h"

#include "Platform/Async/Clock.h"

#include <chrono>

namespace orvane::SelfTest {

QCoro::Task<bool> wait(Clock& clock, double seconds, std::function<bool()> condition) {
    const Date deadline = clock.now().addingSeconds(seconds);
    while (clock.now() < deadline) {
        if (condition())
            co_return true;
        // The result of the sleep is ignored on purpose: an early wake only
        // means one more test before the deadline.
        co_await clock.sleep(std::chrono::milliseconds(100));
    }
    co_return condition();
}

} // namespace orvane::SelfTest
