// The Landlock sandbox that the spawner puts a child in, against the probe
// program trying real opens, listings, creations and execs under it.
#include "Posix/ProcessSpawn.h"
#include "Posix/ProcessWait.h"
#include "Posix/Sandbox.h"
#include "Posix/Tests/SpawnProbePath.h"
#include "Posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::posix {
namespace {

namespace fs = std::filesystem;

using orvane::posix::testing::spawnProbe;

// A private folder under TMPDIR, removed at the end.
class PrivateFolder {
public:
    PrivateFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sandbox-test.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = file(name);
        std::ofstream(path) << content;
        return path;
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string contentOf(const std::string& path) {
    // A file that cannot be opened reads as empty text, so comparing with known content also
    // catches a missing file.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the probe with arguments under sandbox (mapping the given
// descriptors) and returns what it printed, one entry per line "WHAT RESULT".
std::map<std::string, std::string> runProbe(const std::vector<std::string>& arguments,
                                            const Sandbox& sandbox,
                                            const std::map<int, int>& descriptors = {}) {
    PipePair out = makePipe();
    SpawnPlan plan;
    plan.path = spawnProbe;
    plan.arguments = {spawnProbe};
    plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
    plan.descriptors = descriptors;
    // Set after the caller's map is copied in, so the pipe takes the place of an entry for 1.
    plan.descriptors[STDOUT_FILENO] = out.write.get();
    // The plan holds only a pointer, so the sandbox must outlive the spawn. A temporary passed by
    // the caller does, as it lives until this call is over.
    plan.sandbox = &sandbox;
    const pid_t pid = spawnProcess(plan);
    // Without this close the loop below would never see end of file.
    out.write.reset();
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out.read.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    const auto status = waitForProcess(pid);
    // The probe exits with 0 even when operations are refused, so another status means it could
    // not start or report. EXPECT is used since ASSERT cannot return from a function with a
    // result; the output is still parsed.
    EXPECT_TRUE(status && exitCodeOf(*status) == 0) << output;
    std::map<std::string, std::string> results;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The split is at the last blank because a path may contain blanks and a result does not:
        // "read:/a b ok" becomes "read:/a b" and "ok".
        const auto space = line.rfind(' ');
        results[line.substr(0, space)] = line.substr(space + 1);
    }
    return results;
}

// What every confined probe needs to start at all.
SandboxRules startable() {
    SandboxRules rules;
    // These cover the system's programs, shared libraries and loader. The probe's own folder is
    // added because the build may place it anywhere.
    rules.executable = {"/usr", "/bin", "/lib", "/lib64",
                        fs::path(spawnProbe).parent_path().string()};
    rules.readable = {"/etc/ld.so.cache"};
    rules.writable = {"/dev/null"}; // a spawn's standard input
    return rules;
}

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and keeps the test body from running, so the fixture's files
        // are made only where they are needed.
        if (landlockABI() == 0)
            GTEST_SKIP() << "This kernel has no Landlock (before Linux 5.13, or left out at "
                            "boot), so nothing can be confined here.";
        secret = outside.write("secret", "not for the child");
        program = outside.file("true");
        fs::copy_file("/usr/bin/true", program);
        // The owner may execute the copy, so a refused exec of it comes from the sandbox and not
        // from the file's mode.
        fs::permissions(program, fs::perms::owner_all);
        notes = readable.write("notes", "readable");
    }

    struct Case {
        // Both the argument handed to the probe and the key of its result line, so the two must
        // match to the letter.
        std::string operation;
        std::string expected;
    };

    void expectResults(const std::map<std::string, std::string>& results,
                       const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.operation);
            auto it = results.find(c.operation);
            // An operation the probe never reported fails here, before the iterator is used; the
            // remaining cases are then skipped.
            ASSERT_NE(it, results.end());
            EXPECT_EQ(it->second, c.expected);
        }
    }

    static std::vector<std::string> operationsOf(const std::vector<Case>& cases) {
        // The first word selects the probe's mode; the operations follow in the order of the
        // cases.
        std::vector<std::string> operations{"try"};
        for (const auto& c : cases)
            operations.push_back(c.operation);
        return operations;
    }

    // The names grant nothing by themselves: a test has to add readable or writable to its rules,
    // and outside is left out of them. Each test gets a new fixture and so new folders.
    PrivateFolder outside, readable, writable;
    std::string secret, program, notes;
};

TEST_F(SandboxTest, AChildReachesOnlyWhatItsRulesAndHandedFilesName) {
    const std::string handedIn = outside.write("handed-in", "input");
    const std::string handedOut = outside.write("handed-out", "");
    UniqueFd in(::open(handedIn.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd out(::open(handedOut.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(in && out);

    SandboxRules rules = startable();
    rules.readable.push_back(readable.path());
    rules.writable.push_back(writable.path());
    // The rules take this process's descriptor numbers, while the child knows the same files as 10
    // and 11 through the mapping given to runProbe.
    rules.descriptors = {in.get(), out.get()};
    rules.ownProcessFolder = true;
    const Sandbox sandbox = Sandbox::prepare(rules);
    EXPECT_EQ(sandbox.abi(), landlockABI());

    // Granted and refused operations stand side by side, so a sandbox that refuses everything
    // fails here just like one that refuses nothing. Writing to notes shows that a readable folder
    // is not writable too.
    const std::vector<Case> cases = {
        {"read:" + secret, "EACCES"},
        {"list:" + outside.path(), "EACCES"},
        {"read:" + notes, "ok"},
        {"list:" + readable.path(), "ok"},
        {"write:" + notes, "EACCES"},
        // Handed files are reached again by their descriptor's path, in the
        // way they were opened; their neighbours are not.
        {"read:/dev/fd/10", "ok"},
        {"read:/proc/self/fd/10", "ok"},
        {"write:/dev/fd/11", "ok"},
        {"read:/dev/fd/11", "ok"},
        {"write:/dev/fd/10", "EACCES"},
        {"create:" + writable.file("made"), "ok"},
        {"create:" + outside.file("made"), "EACCES"},
        {"list:/proc/self/fd", "ok"},
        {"exec:/usr/bin/true", "ok"},
        {"exec:" + program, "EACCES"},
    };
    expectResults(runProbe(operationsOf(cases), sandbox, {{10, in.get()}, {11, out.get()}}), cases);
    // The probe's own report is checked against the file system, seen from outside the sandbox.
    EXPECT_TRUE(fs::exists(writable.file("made")));
    EXPECT_FALSE(fs::exists(outside.file("made")));
    EXPECT_EQ(contentOf(secret), "not for the child");
}

TEST_F(SandboxTest, TheEntriesScopeConfinesFoldersAndProgramsButNotExistingFiles) {
    SandboxRules rules = startable();
    // Under this scope existing files can be opened by path without a rule, even for writing.
    // Creating, listing and executing still need one, as the pairs below show.
    rules.scope = SandboxRules::Scope::entries;
    rules.writable.push_back(writable.path());
    const std::vector<Case> cases = {
        {"read:" + secret, "ok"},
        {"write:" + secret, "ok"},
        {"create:" + outside.file("made"), "EACCES"},
        {"create:" + writable.file("made"), "ok"},
        {"list:" + outside.path(), "EACCES"},
        {"list:" + writable.path(), "ok"},
        {"exec:" + program, "EACCES"},
        {"exec:/usr/bin/true", "ok"},
    };
    // The temporary sandbox lives until the end of this full expression, by which time the probe
    // has run and been waited for.
    expectResults(runProbe(operationsOf(cases), Sandbox::prepare(rules)), cases);
    EXPECT_FALSE(fs::exists(outside.file("made")));
}

// With or without Landlock, a sandboxed child can gain no privileges (no
// set-user-ID program runs as its owner) and leaves no core dump.
TEST(Sandbox, AChildGainsNoPrivilegesAndDumpsNoCore) {
    // This is a plain TEST without the fixture, so a kernel without Landlock runs it instead of
    // skipping it, and prepare has to succeed there as well.
    const auto results = runProbe({"limits"}, Sandbox::prepare(startable()));
    // at throws when the probe left the line out, so a missing report fails the test too.
    EXPECT_EQ(results.at("nonewprivs"), "1");
    EXPECT_EQ(results.at("core"), "0");
}

} // namespace
} // namespace orvane::posix
