// The engine tests' workbench: an engine folder whose scripts are the fixture
// kit's scripted fake engine, an engine made on it with a virtual clock and
// its own user defaults, and helpers to run requests and read what the fake
// recorded.
#pragma once

#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Json/Json.h"
#include "Resolver/Engine.h"
#include "Resolver/ResolverError.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// What one request ended with.
struct RequestOutcome {
    // Set last, after the result or the error and the order, so whoever sees it true can read the
    // rest.
    bool done = false;
    std::optional<json::Value> result; // the decoded result bytes
    std::optional<ResolverError> error;
    int order = 0; // 1 for the first request of the test to finish, …

    // Empty for a request that succeeded, so it can be printed in a failure message without a
    // check.
    QString errorText() const { return error ? error->errorDescription() : QString(); }
};

// The condition is tested before the clock, so one that already holds returns at once without
// handling events. Otherwise each round handles this thread's events, which lets requests
// progress, and sleeps briefly to spare the processor.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The stamped log lines whose text (after the stamp) is exactly text.
inline int logCount(const QString& text) {
    // The stamp takes nine characters, the time and a space: "10:00:01 ERROR engine exited (1)"
    // leaves "ERROR engine exited (1)", so the level counts as part of the text. The log is shared
    // by the whole process, so compare a count with one taken earlier.
    int count = 0;
    for (const QString& line : Log::tail())
        if (line.size() > 9 && line.mid(9) == text)
            ++count;
    return count;
}

// Each test gets a temporary folder with an engine in it. makeEngine builds the engine from
// setup(), send starts a request whose end run() writes into a shared outcome, and waitUntil turns
// the event loop meanwhile. The script helpers write files into the engine folder for the fake to
// read, and records() reads back what the fake wrote there.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        engineDir = root.filePath(QStringLiteral("engine"));
        ASSERT_TRUE(QDir().mkpath(engineDir + QStringLiteral("/python/bin")));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home"))));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("tmp"))));
        const QString fake = QStringLiteral(ORVANE_FIXTURES_DIR "/fake_engine.py");
        // A symbolic link, so a test can remove or replace the interpreter without touching the
        // system's own.
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"), interpreter()));
        ASSERT_TRUE(QFile::link(fake, engineDir + QStringLiteral("/resolverd.py")));
        ASSERT_TRUE(QFile::link(fake, engineDir + QStringLiteral("/update_engine.py")));
        // An empty file with the execute bit is enough here: the launch test checks only that its
        // path is passed on.
        QFile runner(engineDir + QStringLiteral("/orvane-jsc"));
        ASSERT_TRUE(runner.open(QIODevice::WriteOnly));
        runner.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
    }

    QString interpreter() const { return engineDir + QStringLiteral("/python/bin/python3"); }
    QString overlay() const { return root.filePath(QStringLiteral("overlay")); }

    Engine::Setup setup() {
        Engine::Setup s;
        // The first folder is never created, so the engine has to pass over it and choose the
        // second.
        s.candidates = {root.filePath(QStringLiteral("elsewhere")), engineDir};
        s.overlayDir = overlay();
        s.home = root.filePath(QStringLiteral("home"));
        s.temporary = root.filePath(QStringLiteral("tmp"));
        // The clock and the defaults are lent as plain pointers, and the fixture must keep both
        // alive as long as the engine.
        s.clock = &clock;
        s.defaults = defaults.get();
        return s;
    }

    Engine& makeEngine() {
        // A second call in one test drops the fixture's hold on the earlier engine, so do not go
        // on using a reference from the first call.
        engine = Engine::create(setup());
        return *engine;
    }

    // Written whole (the fake engine may read it while a request runs).
    void writeJson(const QString& name, const json::Value& value) {
        QSaveFile file(engineDir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json::serializeBytes(value));
        // Until the commit the old file stays in place, so a reader finds either the old content
        // or the new, never half of one.
        ASSERT_TRUE(file.commit());
    }
    void scriptServer(const json::Value& startup) {
        writeJson(QStringLiteral("fake_engine.json"), startup);
    }
    // One object per run of the update script, the last repeating.
    void scriptUpdates(std::initializer_list<json::Value> runs) {
        // Made an array explicitly, because an empty list of runs would otherwise be written as
        // null.
        json::Value list = json::Value::array();
        for (const json::Value& run : runs)
            list.push_back(run);
        writeJson(QStringLiteral("fake_update.json"), json::Value{{"runs", list}});
    }

    std::vector<json::Value> records(const QString& name) const {
        std::vector<json::Value> out;
        QFile file(engineDir + QLatin1Char('/') + name);
        // No file means that nothing has been recorded yet, so launches() and updateRuns() give 0
        // instead of failing.
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(json::parse(line));
        return out;
    }
    std::size_t launches() const { return records(QStringLiteral("launches.jsonl")).size(); }
    std::size_t updateRuns() const { return records(QStringLiteral("updates.jsonl")).size(); }

    // Starts a request at once; the outcome fills in when it ends.
    std::shared_ptr<RequestOutcome> send(json::Value payload) {
        auto outcome = std::make_shared<RequestOutcome>();
        // An engine must have been made before. The coroutine runs up to its first wait within
        // this call, and its share of the outcome keeps that alive even if the caller lets go.
        run(*engine, std::move(payload), outcome, &finished);
        return outcome;
    }
    std::shared_ptr<RequestOutcome> sendFake(const char* op, json::Value fake) {
        return send(json::Value{{"op", op}, {"fake", std::move(fake)}});
    }
    RequestOutcome sendAndWait(json::Value payload) {
        auto outcome = send(std::move(payload));
        // A timeout marks the test as failed but still returns, with neither result nor error set,
        // so callers check one of them before reading on.
        EXPECT_TRUE(waitUntil([&] { return outcome->done; })) << "request never ended";
        return *outcome;
    }

    // Runs a task to its end from ordinary code. A thrown exception gives an empty value and is
    // handed out through error, or dropped when error is null.
    template <class T>
    static std::optional<T> await(QCoro::Task<T> task, std::exception_ptr* error) {
        std::optional<T> value;
        bool done = false;
        auto runner = [](QCoro::Task<T> t, std::optional<T>& v, std::exception_ptr& e,
                         bool& d) -> QCoro::Task<> {
            try {
                v = co_await t;
            } catch (...) {
                e = std::current_exception();
            }
            d = true;
        };
        std::exception_ptr caught;
        auto started = runner(std::move(task), value, caught, done);
        EXPECT_TRUE(waitUntil([&] { return done; })) << "task never ended";
        if (error)
            *error = caught;
        return value;
    }

    // Declared before the application, which keeps a reference to it. Members are destroyed in
    // reverse order, so the engine goes before the defaults, the clock, the folder and the
    // application.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTemporaryDir root;
    QString engineDir;
    VirtualClock clock; // before the engine: it outlives it
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<Engine> engine;
    int finished = 0;

private:
    static QCoro::Task<> run(Engine& engine, json::Value payload,
                             std::shared_ptr<RequestOutcome> outcome, int* finished) {
        try {
            auto request = engine.request(std::move(payload));
            const QByteArray bytes = co_await request;
            outcome->result = json::parse(bytes);
        } catch (const ResolverError& error) {
            // Another kind of exception is not caught here: done then stays false and the waiting
            // test reports a timeout.
            outcome->error = error;
        }
        // Counts up before storing, so the first request to end gets 1 and the next 2.
        outcome->order = ++*finished;
        outcome->done = true;
    }
};

} // namespace orvane::testing
