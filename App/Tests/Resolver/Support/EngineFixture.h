// The engine tests' workbench: the fake engine's folder, an engine made on it
// with a virtual clock and its own user defaults, and helpers to run requests
// and read what the fake recorded.
#pragma once

#include "FakeEngineFolder.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Json/Json.h"
#include "Resolver/Engine.h"
#include "Resolver/ResolverError.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>
#include <exception>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>

namespace orvane::testing {

// What one request ended with.
struct RequestOutcome {
    bool done = false;
    std::optional<json::Value> result; // the decoded result bytes
    std::optional<ResolverError> error;
    std::exception_ptr unexpected; // what it threw that is not a ResolverError
    int order = 0;                 // 1 for the first request of the test to finish, …

    QString errorText() const { return error ? error->errorDescription() : QString(); }
};

// The stamped log lines whose text (after the stamp) is exactly text.
int logCount(const QString& text);

class EngineFixture : public ::testing::Test, public FakeEngineFolder {
protected:
    void SetUp() override;

    Engine::Setup setup() { return engineSetup(&clock, defaults.get()); }
    Engine& makeEngine();

    void scriptServer(const json::Value& startup);
    // One object per run of the update script, the last repeating.
    void scriptUpdates(std::initializer_list<json::Value> runs);
    std::size_t launches() const;
    std::size_t updateRuns() const;

    // Starts a request at once; the outcome fills in when it ends.
    std::shared_ptr<RequestOutcome> send(json::Value payload);
    std::shared_ptr<RequestOutcome> sendFake(const char* op, json::Value fake);
    RequestOutcome sendAndWait(json::Value payload);

    template <class T>
    static std::optional<T> await(QCoro::Task<T> task, std::exception_ptr* error) {
        Outcome<T> outcome = finish(std::move(task), 15000);
        if (error)
            *error = outcome.error;
        return std::move(outcome.value);
    }

    int argc = 0;
    QCoreApplication app{argc, nullptr};
    VirtualClock clock; // before the engine: it outlives it
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<Engine> engine;
    int finished = 0;
};

} // namespace orvane::testing
