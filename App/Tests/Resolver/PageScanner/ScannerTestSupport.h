// Shared by the page scanner tests: runs a task to its end on the Qt event
// loop, serves the scanner's fixture pages over loopback HTTP, and runs the
// fixture kit's fake engine answering each operation, and "match" link by
// link, from its catalogue.
#pragma once

#include "FixtureServer.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Json/Json.h"
#include "Resolver/Engine.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane::testing {

inline const char* scannerFixtures() {
    return ORVANE_SOURCE_DIR "/App/Tests/Resolver/PageScanner/fixtures";
}

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// What a task ended with: its value, or what it threw.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    double seconds = 0; // from start to end

    template <class E> std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& caught) {
            return caught;
        } catch (...) {
        }
        return std::nullopt;
    }
    std::string errorText() const {
        if (!error)
            return "no error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            return caught.what();
        } catch (...) {
        }
        return "unknown error";
    }
};

template <class T>
Outcome<T> runToEnd(std::function<QCoro::Task<T>()> start, int timeoutMs = 90000) {
    Outcome<T> outcome;
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    auto runner = [](std::function<QCoro::Task<T>()> make, Outcome<T>& out,
                     bool& finished) -> QCoro::Task<> {
        try {
            QCoro::Task<T> task = make();
            out.value.emplace(co_await task);
        } catch (...) {
            out.error = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(start), outcome, done);
    EXPECT_TRUE(waitUntil([&] { return done; }, timeoutMs)) << "the task never ended";
    outcome.seconds = timer.elapsed() / 1000.0;
    return outcome;
}

class PageServerTest : public ::testing::Test {
protected:
    QUrl url(const std::string& pathAndQuery) const {
        return QUrl(QString::fromStdString(server.url(pathAndQuery)));
    }
    QString base() const { return QString::fromStdString(server.baseUrl()); }

    fixtures::FixtureServer server{scannerFixtures()};
};

// An engine folder whose scripts are the fixture kit's fake engine, and an
// engine on it with its own clock and user defaults.
class PageEngine {
public:
    PageEngine() {
        EXPECT_TRUE(root_.isValid());
        dir_ = root_.filePath(QStringLiteral("engine"));
        EXPECT_TRUE(QDir().mkpath(dir_ + QStringLiteral("/python/bin")));
        EXPECT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("home"))));
        EXPECT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("tmp"))));
        EXPECT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"),
                                dir_ + QStringLiteral("/python/bin/python3")));
        const QString fake = QStringLiteral(ORVANE_FIXTURES_DIR "/fake_engine.py");
        EXPECT_TRUE(QFile::link(fake, dir_ + QStringLiteral("/resolverd.py")));
        EXPECT_TRUE(QFile::link(fake, dir_ + QStringLiteral("/update_engine.py")));
        QFile runner(dir_ + QStringLiteral("/orvane-jsc"));
        EXPECT_TRUE(runner.open(QIODevice::WriteOnly));
        runner.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        defaults_ = std::make_unique<Defaults>(root_.filePath(QStringLiteral("defaults.json")));
        Engine::Setup setup;
        setup.candidates = {dir_};
        setup.overlayDir = root_.filePath(QStringLiteral("overlay"));
        setup.home = root_.filePath(QStringLiteral("home"));
        setup.temporary = root_.filePath(QStringLiteral("tmp"));
        setup.clock = &clock_;
        setup.defaults = defaults_.get();
        engine_ = Engine::create(setup);
    }

    Engine& engine() { return *engine_; }

    // How the engine answers every request of op from now on.
    void answer(const char* op, json::Value fake) {
        catalogue_["ops"][op] = std::move(fake);
        writeCatalogue();
    }
    void answerResult(const char* op, json::Value result) {
        answer(op, json::Value{{"result", std::move(result)}});
    }
    // "match" rows by the first rule (in order) whose text occurs in the link:
    // an object from a text to the row's keys.
    void answerMatches(json::Value rules) {
        EXPECT_TRUE(rules.is_object());
        catalogue_["matchRules"] = std::move(rules);
        writeCatalogue();
    }

    // The requests the engine received, in order, without their ids.
    std::vector<json::Value> sent() const {
        std::vector<json::Value> out;
        QFile file(dir_ + QStringLiteral("/requests.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            json::Value request = json::parse(line)["request"];
            request.erase("id");
            out.push_back(std::move(request));
        }
        return out;
    }
    std::vector<json::Value> sent(const std::string& op) const {
        std::vector<json::Value> out;
        for (json::Value& request : sent())
            if (request["op"] == op)
                out.push_back(std::move(request));
        return out;
    }

private:
    // Written whole (the fake engine may read it while a request runs).
    void writeCatalogue() {
        QSaveFile file(dir_ + QStringLiteral("/catalogue.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json::serializeBytes(catalogue_));
        EXPECT_TRUE(file.commit());
    }

    QTemporaryDir root_;
    QString dir_;
    VirtualClock clock_; // before the engine: it outlives it
    std::unique_ptr<Defaults> defaults_;
    std::shared_ptr<Engine> engine_;
    json::Value catalogue_ = json::Value::object();
};

} // namespace orvane::testing
