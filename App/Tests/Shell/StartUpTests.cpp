#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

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
