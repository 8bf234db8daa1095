// Runs a program as a child process and collects its exit status and both
// output streams, for tests that drive a built executable.
#pragma once

#include <string>
#include <vector>

namespace jsrunner::testing {

struct ProgramRun {
    int status = -1; // exit status; -1 when the child did not exit normally
    std::string out;
    std::string err;
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace jsrunner::testing
