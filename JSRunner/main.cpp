// orvane-jsc: runs one script file for the resolver engine and writes what it
// printed, all at once, or one error line and status 1.
#include "CommandLine.h"
#include "ScriptRunner.h"
#include "ScriptSource.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view versionLine = "QuickJS version 2026-06-04 (orvane JavaScriptCore shim)";
constexpr std::string_view usageMessage = "usage: orvane-jsc --script <file.js>";

// Writes all of bytes, carrying on after short writes and interruptions.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes message and a line feed to standard error and ends with status 1.
// Nothing is buffered elsewhere, so the process can end at once.
[[noreturn]] void fail(std::string_view message) {
    std::string line(message);
    line.push_back('\n');
    writeAll(STDERR_FILENO, line);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    // A reader that has gone must end the run through "cannot write output",
    // not kill it with SIGPIPE before it can say so.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> args(argv, argv + argc);
    const auto commandLine = jsrunner::CommandLine::parse(args);
    switch (commandLine.action) {
    case jsrunner::CommandLine::Action::showHelp: {
        std::string line(versionLine);
        line.push_back('\n');
        writeAll(STDOUT_FILENO, line);
        return 1;
    }
    case jsrunner::CommandLine::Action::showUsage:
        fail(usageMessage);
    case jsrunner::CommandLine::Action::runScript:
        break;
    }

    const auto source = jsrunner::loadScriptSource(commandLine.scriptPath);
    if (!source) {
        fail("cannot read " + commandLine.scriptPath);
    }
    const auto runner = jsrunner::ScriptRunner::create();
    if (!runner) {
        fail("JSContext unavailable");
    }
    const auto outcome = runner->evaluate(*source);
    if (outcome.error) {
        fail(*outcome.error);
    }
    // A reader that went away must not see a run that printed nothing as a success.
    if (!writeAll(STDOUT_FILENO, outcome.output)) {
        fail("cannot write output");
    }
    return 0;
}
