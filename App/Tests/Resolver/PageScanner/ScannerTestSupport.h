// Shared by the page scanner tests: runs a task to its end on the Qt event
// loop, and serves the scanner's fixture pages over loopback HTTP.
#pragma once

#include "FixtureServer.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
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

} // namespace orvane::testing
