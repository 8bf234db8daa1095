// A test's child gets its stdin (the null device or the test's pipe), the
// stdout pipe and the test's stderr, and no other descriptor of the test.
#include "ChildProcess.h"

#include "Posix/Tests/SpawnProbeReport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace orvane::fixtures {
namespace {

using orvane::posix::testing::descriptorsOf;

TEST(FixtureChildProcessTest, TheChildGetsNoDescriptorOfTheTestButItsStandardOnes) {
    // Left inheritable, as libraries of the test process sometimes do.
    const int stray = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(stray, 3);
    for (const bool pipeStdin : {false, true}) {
        SCOPED_TRACE(pipeStdin ? "stdin piped" : "stdin from the null device");
        ChildProcess child({SPAWN_PROBE, "fds"}, ChildProcessOptions{.pipeStdin = pipeStdin});
        const auto descriptors = descriptorsOf(child.readAll());
        EXPECT_EQ(child.wait(), 0);
        std::set<int> numbers;
        for (const auto& entry : descriptors)
            numbers.insert(entry.first);
        EXPECT_EQ(numbers, (std::set<int>{0, 1, 2}));
        EXPECT_EQ(descriptors.at(0).rfind(pipeStdin ? "pipe:" : "/dev/null", 0), 0u)
            << descriptors.at(0);
        EXPECT_EQ(descriptors.at(1).rfind("pipe:", 0), 0u) << descriptors.at(1);
    }
    ::close(stray);
}

TEST(FixtureChildProcessTest, AProgramThatCannotRunIsReportedAtTheStart) {
    EXPECT_THROW(ChildProcess({"/nonexistent/program"}), std::runtime_error);
}

} // namespace
} // namespace orvane::fixtures
