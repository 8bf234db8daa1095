// Shared by the page scanner tests: serves the scanner's fixture pages over
// loopback HTTP, and runs the fixture kit's fake engine answering each
// operation, and "match" link by link, from its catalogue.
#pragma once

#include "FakeEngineFolder.h"
#include "FixtureServer.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Resolver/Engine.h"
#include "TaskOutcome.h"

#include <QString>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace orvane::testing {

inline const char* scannerFixtures() {
    return ORVANE_SOURCE_DIR "/App/Tests/Resolver/PageScanner/fixtures";
}

class PageServerTest : public ::testing::Test {
protected:
    QUrl url(const std::string& pathAndQuery) const {
        return QUrl(QString::fromStdString(server.url(pathAndQuery)));
    }
    QString base() const { return QString::fromStdString(server.baseUrl()); }

    fixtures::FixtureServer server{scannerFixtures()};
};

// The fake engine's folder, and an engine on it with its own clock and user
// defaults.
class PageEngine : public FakeEngineFolder {
public:
    PageEngine()
        : defaults_(std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")))),
          engine_(Engine::create(engineSetup(&clock_, defaults_.get()))) {}

    Engine& engine() { return *engine_; }

private:
    VirtualClock clock_; // before the engine: it outlives it
    std::unique_ptr<Defaults> defaults_;
    std::shared_ptr<Engine> engine_;
};

} // namespace orvane::testing
