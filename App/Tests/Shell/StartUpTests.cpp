#include "ChildProcess.h"
#include "FakeEngineBundle.h"
#include "FixtureServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using orvane::fixtures::ChildProcess;
using namespace std::chrono_literals;

namespace {

// The set of signals the process ignores, as the kernel reports it.
std::optional<std::uint64_t> ignoredSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    return std::nullopt;
}

bool ignores(pid_t pid, int signal) {
    const auto ignored = ignoredSignals(pid);
    return ignored && (*ignored & (std::uint64_t{1} << (signal - 1))) != 0;
}

} // namespace

// A write into a pipe whose reader has gone raises SIGPIPE; the application
// must survive it and see the write fail instead.
TEST(ApplicationStartUp, BrokenPipeDoesNotEndTheApplication) {
    ChildProcess app({ORVANE_APP_PATH});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ignores(app.pid(), SIGPIPE) && !app.hasExited() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ignores(app.pid(), SIGPIPE)) << "the application does not ignore SIGPIPE";

    ASSERT_EQ(::kill(app.pid(), SIGPIPE), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(app.hasExited());
    // SIGTERM quits the way the Quit item does, with status 0.
    EXPECT_EQ(app.stop(), 0) << "it should have been running until stopped";
}

namespace {

// A bundle of the test's own: the built application is pointed at it, with
// the fixture kit's fake engine as its resolver engine and an identifier
// that is not the release one.
struct FakeBundle {
    explicit FakeBundle(const std::string& identifier = "app.orvane.launchtest") {
        orvane::fixtures::writeFakeEngineBundle(dir.path().toStdString(), identifier);
        engineDir =
            QString::fromStdString(orvane::fixtures::fakeEngineDir(dir.path().toStdString()));
    }
    std::vector<QJsonObject> records(const char* name) const {
        std::vector<QJsonObject> out;
        QFile file(engineDir + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }
    int resolveRequests() const {
        int n = 0;
        for (const QJsonObject& r : records("requests.jsonl"))
            n += r.value(QStringLiteral("request"))
                     .toObject()
                     .value(QStringLiteral("op"))
                     .toString() == QLatin1String("resolve");
        return n;
    }
    QTemporaryDir dir;
    QString engineDir;
};

bool gone(int pid) {
    if (::kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    return text.find(") Z ") != std::string::npos;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

// The bundle as a user starts it, offscreen: the link on the command line is
// opened once, and SIGTERM quits the way the Quit item does, ending the
// engine.
TEST(ApplicationLaunch, OpensTheCommandLineLinkOnceAndQuitsOnSigterm) {
    FakeBundle bundle;
    ASSERT_TRUE(bundle.dir.isValid());
    const std::string link = "https://www.youtube.com/watch?v=lllllllllll";
    ChildProcess app({"/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
                      "QT_QPA_PLATFORM=offscreen", ORVANE_APP_PATH, "-SomeOption", "value", link});
    ASSERT_TRUE(waitFor([&] { return bundle.resolveRequests() > 0; }))
        << "the link was never opened";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(bundle.resolveRequests(), 1);
    const auto launches = bundle.records("launches.jsonl");
    ASSERT_EQ(launches.size(), 1u);
    const int enginePid = launches[0].value(QStringLiteral("pid")).toInt();
    EXPECT_FALSE(gone(enginePid));

    EXPECT_EQ(app.stop(std::chrono::seconds(10)), 0) << "SIGTERM must quit cleanly";
    EXPECT_TRUE(waitFor([&] { return gone(enginePid); }, 10s)) << "the engine outlived the app";
}

// A feed on this machine is for the test modes only: a release bundle
// started as a user starts it never asks that feed, whatever the
// environment says.
TEST(ApplicationLaunch, ATestFeedIsIgnoredOutsideTheTestModes) {
    FakeBundle bundle("app.orvane.app");
    // Updating is on for this identifier: the updater's texts must be there.
    for (const char* strings : {"Pellmor_Pellmor.bundle", "Pellmor_PellmorUI.bundle"})
        ASSERT_EQ(orvane::fixtures::runCommand(
                      {"/bin/cp", "-a", std::string(ORVANE_BUNDLE_DIR) + "/Resources/" + strings,
                       bundle.dir.path().toStdString() + "/Resources/"})
                      .exitCode,
                  0)
            << strings;
    orvane::fixtures::FixtureServer feed;
    ChildProcess app({"/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
                      "QT_QPA_PLATFORM=offscreen", "ORVANE_UPDATE_FEED=" + feed.url("/feed.json"),
                      ORVANE_APP_PATH});
    // The engine starts with the application; the due check runs as the
    // window shows, just after.
    ASSERT_TRUE(waitFor([&] { return !bundle.records("launches.jsonl").empty(); }));
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(feed.requests().empty()) << "the test feed was asked";
    EXPECT_EQ(app.stop(std::chrono::seconds(10)), 0);
}
