/*
 * Runs executables as child processes for the tests and takes apart what they leave behind: framed
 * output, JSON, MP4 files and process state. ChildProcess spawns the program, and two threads
 * drain its standard output and standard error into strings guarded by one mutex. wait() reaps the
 * child and joins those threads before it fills in the result, so a result holds the complete
 * output. The helpers that run the task or ffmpeg all go through run(), which waits for the child
 * to end.
 */
#include "TaskTestSupport.h"

#include "Posix/Environment.h"
#include "Posix/ProcessSpawn.h"
#include "Support/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cinderjob::testing {

std::string cinderjobPath() {
    return ORVANE_BUNDLE_DIR "/libexec/TrelixService/Cinderjob";
}

std::string serviceExecutablePath() {
    return ORVANE_BUNDLE_DIR "/libexec/TrelixService/TrelixService";
}

// Strict reading: the stream must consist of whole frames up to its last byte. A cut-off tail, a
// zero length or a length above 0x4000000 gives nullopt, while an empty stream gives an empty
// list.
std::optional<std::vector<std::string>> decodeFrames(const std::string& stream) {
    std::vector<std::string> frames;
    std::size_t offset = 0;
    while (offset < stream.size()) {
        if (stream.size() - offset < 4) {
            return std::nullopt;
        }
        // Read as unsigned, since a char of 0x80 or more could be negative and would spoil the
        // shifted sum. The bytes 00 01 02 03 give 66051.
        const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data() + offset);
        const std::uint32_t length = (std::uint32_t(bytes[0]) << 24) |
                                     (std::uint32_t(bytes[1]) << 16) |
                                     (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
        // Comparing against what remains avoids adding an unchecked length to the offset. The
        // subtraction cannot wrap, as at least four bytes are known to be left.
        if (length == 0 || length > 0x4000000 || stream.size() - offset - 4 < length) {
            return std::nullopt;
        }
        frames.push_back(stream.substr(offset + 4, length));
        offset += 4 + length;
    }
    return frames;
}

// Lenient counterpart of decodeFrames for a stream that may stop in the middle of a frame: it
// returns the frames before the first incomplete or zero-length one and ignores the rest. It sets
// no upper limit on a length.
std::vector<std::string> completeFrames(const std::string& stream) {
    std::vector<std::string> frames;
    std::size_t offset = 0;
    while (stream.size() - offset >= 4) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data() + offset);
        const std::size_t length = (std::size_t(bytes[0]) << 24) | (std::size_t(bytes[1]) << 16) |
                                   (std::size_t(bytes[2]) << 8) | std::size_t(bytes[3]);
        if (length == 0 || stream.size() - offset - 4 < length) {
            break;
        }
        frames.push_back(stream.substr(offset + 4, length));
        offset += 4 + length;
    }
    return frames;
}

std::vector<nlohmann::json> decodeJSONFrames(const std::string& stream) {
    std::vector<nlohmann::json> values;
    const auto frames = decodeFrames(stream);
    if (!frames) {
        ADD_FAILURE() << "stream is not a sequence of frames (" << stream.size() << " bytes)";
        return values;
    }
    for (const auto& frame : *frames) {
        // With exceptions turned off, a frame that is not JSON comes back as discarded and is
        // skipped, so the result can be shorter than the list of frames.
        auto value = nlohmann::json::parse(frame, nullptr, false);
        if (!value.is_discarded()) {
            values.push_back(std::move(value));
        }
    }
    return values;
}

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cinderjob-test.XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real folder name only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const Options& options) {
    trelix::PipePair out = trelix::makePipe();
    trelix::PipePair err = trelix::makePipe();
    auto environment = orvane::posix::currentEnvironment();
    for (const auto& [name, value] : options.environment) {
        environment =
            orvane::posix::environmentWith(std::move(environment), name, value ? &*value : nullptr);
    }
    // Nothing of this process reaches the child but what the test chose.
    orvane::posix::SpawnPlan plan;
    // An empty argument list throws here, before anything is spawned or a thread is started.
    plan.path = arguments.at(0);
    plan.arguments = arguments;
    plan.environment = std::move(environment);
    plan.descriptors = options.descriptors;
    // Set after the test's own descriptors are copied in, so the pipes win if the test also named
    // 1 or 2.
    plan.descriptors[1] = out.write.get();
    plan.descriptors[2] = err.write.get();
    pid_ = orvane::posix::spawnProcess(plan);
    // The thread takes over the read end and collect() closes it. This process's write ends close
    // when the constructor returns; if they stayed open, the readers would never see the end of
    // the output.
    outputReader_ = std::thread([this, fd = out.read.release()] { collect(fd, standardOutput_); });
    errorReader_ = std::thread([this, fd = err.read.release()] { collect(fd, standardError_); });
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        // Besides reaping the child, this joins the reader threads. Destroying a thread that is
        // still joinable would terminate the test program.
        wait(std::chrono::seconds(10));
    }
}

void ChildProcess::collect(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Taken only after read() returns, so a blocked read does not hold up a test that is
        // checking the text so far.
        std::lock_guard lock(mutex_);
        if (count <= 0) {
            if (&into == &standardError_) {
                standardErrorClosed_ = true;
            }
            changed_.notify_all();
            break;
        }
        into.append(buffer, static_cast<std::size_t>(count));
        changed_.notify_all();
    }
    close(fd);
}

bool ChildProcess::waitForStandardError(const std::function<bool(const std::string&)>& condition,
                                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // A closed standard error also ends the wait, so a child that dies early does not cost the
    // full timeout. The condition is then checked once more, because closing alone is no success.
    // It runs with the mutex held and must not call back into this object.
    return changed_.wait_for(lock, timeout, [&] {
        return condition(standardError_) || standardErrorClosed_;
    }) && condition(standardError_);
}

ChildResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    // Once reaped, the process id may belong to another process, so later calls get the stored
    // result.
    if (reaped_) {
        return result_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        // Polls every 10 ms so that the deadline can be checked in between. wait4 also delivers
        // the resource usage of this one child.
        const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "child " << pid_ << " did not end in time; killing it";
            kill(pid_, SIGKILL);
            wait4(pid_, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped_ = true;
    // The joins must come before the strings are read, which then needs no lock. They last until
    // every holder of the write ends has closed them, including processes the child left behind.
    outputReader_.join();
    errorReader_.join();
    // A child that exits with 3 gives status 3 and signal 0; one ended by SIGKILL gives status -1
    // and signal 9.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result_.standardOutput = standardOutput_;
    result_.standardError = standardError_;
    result_.peakResidentKilobytes = usage.ru_maxrss;
    return result_;
}

ChildResult run(const std::vector<std::string>& arguments, const ChildProcess::Options& options) {
    ChildProcess child(arguments, options);
    return child.wait();
}

ChildResult runTask(const std::vector<std::string>& arguments,
                    const ChildProcess::Options& options) {
    std::vector<std::string> full{cinderjobPath()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return run(full, options);
}

std::string ffmpegListing(const std::string& word) {
    const auto result = run({"/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-loglevel",
                             "repeat+level+warning", "-nostdin", word});
    EXPECT_EQ(result.status, 0) << word << ": " << result.standardError;
    EXPECT_FALSE(result.standardOutput.empty()) << word;
    return result.standardOutput;
}

void makeMedia(const std::vector<std::string>& arguments) {
    std::vector<std::string> full{"/usr/bin/ffmpeg", "-hide_banner", "-nostdin",
                                  "-loglevel",       "error",        "-y"};
    full.insert(full.end(), arguments.begin(), arguments.end());
    const auto result = run(full);
    // A failure here leaves only this function, so the calling test goes on unless it checks for
    // it.
    ASSERT_EQ(result.status, 0) << result.standardError;
}

OpenFile::OpenFile(const std::string& path, int flags, int mode) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    // Moves the descriptor to the lowest free number from 200 up, away from the low numbers, and
    // keeps it close-on-exec. The first descriptor is then no longer needed.
    fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 200);
    close(fd);
}

OpenFile::~OpenFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// A file that cannot be opened reads as an empty string, which the process checks below rely on
// when a process has gone.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> mp4TopLevelBoxes(const std::string& path) {
    const std::string data = readFile(path);
    std::vector<std::string> boxes;
    std::size_t offset = 0;
    while (offset + 8 <= data.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data() + offset);
        std::uint64_t size = (std::uint64_t(bytes[0]) << 24) | (std::uint64_t(bytes[1]) << 16) |
                             (std::uint64_t(bytes[2]) << 8) | std::uint64_t(bytes[3]);
        // A size of 1 means the real size is in the eight bytes after the type, and 0 means the
        // box runs to the end of the file. A box of size 32 at offset 0 puts the next one at 32.
        if (size == 1 && offset + 16 <= data.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | bytes[i];
            }
        } else if (size == 0) {
            size = data.size() - offset;
        }
        boxes.push_back(data.substr(offset + 4, 4));
        // A size below the eight header bytes cannot lead to a next box, and zero would loop
        // forever. The type is still listed before stopping.
        if (size < 8) {
            break;
        }
        offset += size;
    }
    return boxes;
}

std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return children;
    }
    while (const dirent* entry = readdir(proc)) {
        // Entries of /proc that are not process folders convert to 0 and are skipped.
        const pid_t candidate = std::atoi(entry->d_name);
        if (candidate <= 0) {
            continue;
        }
        const std::string stat = readFile("/proc/" + std::to_string(candidate) + "/stat");
        // Fields after the command name, which is in parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        char state;
        pid_t parent;
        if (fields >> state >> parent && parent == pid) {
            children.push_back(candidate);
        }
    }
    closedir(proc);
    return children;
}

bool processAlive(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    // A zombie has ended and only waits to be reaped, so it counts as not alive although its /proc
    // entry still exists.
    return stat[close + 2] != 'Z';
}

} // namespace cinderjob::testing
