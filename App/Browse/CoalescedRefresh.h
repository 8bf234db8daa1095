// Runs a view's refresh once per pass of the event loop, however many model
// signals ask for it during that pass: a bulk change of the library costs
// one recomputation of the view, not one per signal.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace orvane {

class CoalescedRefresh : public QObject {
    Q_OBJECT
public:
    CoalescedRefresh(std::function<void()> refresh, QObject* parent);

    // Asks for the refresh at the next pass; asking again before it runs
    // changes nothing.
    void request();
    // Runs a pending refresh now.
    void flush();
    bool isPending() const { return timer_.isActive(); }

private:
    std::function<void()> refresh_;
    QTimer timer_;
};

} // namespace orvane
