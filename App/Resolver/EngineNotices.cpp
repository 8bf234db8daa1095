/*
 * Moves the notifier to the application object's thread during construction.
 */
#include "Resolver/EngineNotices.h"

#include <QCoreApplication>
#include <QThread>

namespace orvane {

EngineNotices::EngineNotices() {
    // With no application object yet, it stays on the creating thread.
    if (const QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

} // namespace orvane
