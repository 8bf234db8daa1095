// SIGTERM, SIGINT and SIGHUP end the application the way its Quit item
// does: through the application's quit, so that the terminate handler
// saves the position and stops the engine. The handler only writes a byte
// to a pipe; the main loop reads it.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace orvane {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    static void handle(int signal);
    void readSignal();

    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace orvane
