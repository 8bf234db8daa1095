#include "Support/WakeEvent.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace trelix {

WakeEvent WakeEvent::create() {
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return WakeEvent(std::move(fd));
}

void WakeEvent::signal() const {
    // A full counter still wakes the poll, so a failed write loses nothing.
    std::uint64_t one = 1;
    ssize_t ignored = ::write(fd_.get(), &one, sizeof one);
    (void)ignored;
}

void WakeEvent::clear() const {
    std::uint64_t value;
    ssize_t ignored = ::read(fd_.get(), &value, sizeof value);
    (void)ignored;
}

} // namespace trelix
