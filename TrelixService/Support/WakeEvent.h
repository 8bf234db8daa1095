// Wakes a thread that waits in poll(2): any thread signals, the waiting
// thread polls the descriptor for POLLIN and clears it once woken.
#pragma once

#include "Support/UniqueFd.h"

#include <utility>

namespace trelix {

class WakeEvent {
public:
    // A non-blocking, close-on-exec eventfd; throws std::system_error when it
    // cannot be made.
    static WakeEvent create();
    // No descriptor: signals reach nothing until one from create() is assigned.
    WakeEvent() = default;

    int fd() const { return fd_.get(); }
    void signal() const;
    // Takes back every signal so far, so that the next poll waits again.
    void clear() const;

private:
    explicit WakeEvent(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

} // namespace trelix
