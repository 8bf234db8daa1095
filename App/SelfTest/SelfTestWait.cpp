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
        // Named: g++ 12 can end a co_await expression's temporaries early.
        auto sleeping = clock.sleep(std::chrono::milliseconds(100));
        co_await std::move(sleeping);
    }
    co_return condition();
}

} // namespace orvane::SelfTest
