// Runs a program as a child process and collects its exit status and both
// output streams, for tests that drive a built executable.
#pragma once

#include <string>
#include <vector>

namespace jsrunner::testing {

struct ProgramRun {
    int status = -1; // exit status; -1 when the child did not exit normally
    int signal = 0;  // the signal that ended the child, if one did
    std::string out;
    std::string err;
};

struct ProgramRunOptions {
    // The child's standard output is a pipe whose reader has gone before
    // the child starts, so every write to it fails.
    bool stdoutReaderGone = false;
};

// The child starts with SIGPIPE at its default action, as it does when the
// resolver engine runs it, whatever this process does with the signal.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      ProgramRunOptions options = {});

} // namespace jsrunner::testing
