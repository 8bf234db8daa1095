// Waits for the resolver engine's warm-up, which it reports on its standard
// error and the application writes to its log: a benchmark of the first
// link a user opens asks once the engine is as warm as it gets by itself.
#pragma once

#include "Library/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

namespace orvane::benchmarks {

// The engines' warm-up lines in the log, counted over the whole run: the log
// keeps a bounded tail, so lines are collected as they arrive (each carries
// a time stamp and its own duration, which tells them apart).
class EngineWarmUpLines {
public:
    int count() {
        for (const QString& line : Log::tail())
            if (line.contains(marker_) && !seen_.contains(line))
                seen_.append(line);
        return static_cast<int>(seen_.size());
    }

    // Runs the event loop until an engine has written one more line than
    // before; false when none came within two minutes.
    bool waitForMore(int before) {
        QElapsedTimer timer;
        timer.start();
        while (count() <= before) {
            if (timer.elapsed() > 120000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

private:
    const QString marker_ = QStringLiteral("engine stderr: warmed the extractors in ");
    QStringList seen_;
};

} // namespace orvane::benchmarks
