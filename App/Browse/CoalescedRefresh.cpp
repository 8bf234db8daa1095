/*
 * The zero-interval timer is itself the pending flag, so repeated requests collapse into one run.
 */
#include "Browse/CoalescedRefresh.h"

namespace orvane {

CoalescedRefresh::CoalescedRefresh(std::function<void()> refresh, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh_(); });
}

void CoalescedRefresh::request() {
    if (!timer_.isActive())
        timer_.start();
}

void CoalescedRefresh::flush() {
    if (!timer_.isActive())
        return;
    // Stopped first, so a request made during the refresh schedules another.
    timer_.stop();
    refresh_();
}

} // namespace orvane
