// What the engine tells views as it happens, on the main thread: a view that
// shows the engine's version redraws when a ready line names a new one.
#pragma once

#include <QObject>

namespace orvane {

class EngineNotices : public QObject {
    Q_OBJECT
public:
    // Lives on the application's main thread whichever thread makes it;
    // signals emitted elsewhere reach the views queued.
    EngineNotices();

signals:
    void versionChanged();
};

} // namespace orvane
