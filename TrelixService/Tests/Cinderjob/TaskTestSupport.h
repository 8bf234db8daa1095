// Helpers for the task tests: running programs as children (the built
// Cinderjob above all) with chosen descriptors and environment, decoding the
// frames they write, and making media with ffmpeg.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace cinderjob::testing {

// Path of the task executable inside the built bundle.
std::string cinderjobPath();
// Path of the transcoding service beside it.
std::string serviceExecutablePath();

// The frame payloads of a stream; nothing when a length is out of bounds or
// the stream ends inside a frame.
std::optional<std::vector<std::string>> decodeFrames(const std::string& stream);

// The payloads of the complete frames at the start of a stream that may end
// inside a frame (a stream still being written).
std::vector<std::string> completeFrames(const std::string& stream);

// The JSON values of the frames; frames that are not JSON are left out.
std::vector<nlohmann::json> decodeJSONFrames(const std::string& stream);

// A private scratch folder for one test (under TMPDIR), removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct ChildResult {
    int status = -1; // exit status, when not signalled
    int signal = 0;  // terminating signal, or 0
    std::string standardOutput;
    std::string standardError;
    // The largest resident size the child or any process it waited for
    // reached, in KiB.
    long peakResidentKilobytes = 0;
};

// One child process with its standard output and error collected on
// background threads.
class ChildProcess {
public:
    struct Options {
        // Child descriptor number -> descriptor of this process to put there.
        std::map<int, int> descriptors = {};
        // Variables to set; an absent value removes the variable.
        std::map<std::string, std::optional<std::string>> environment = {};
    };

    ChildProcess(const std::vector<std::string>& arguments, const Options& options);
    explicit ChildProcess(const std::vector<std::string>& arguments)
        : ChildProcess(arguments, Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits (at most timeout) until the collected standard error satisfies
    // condition; false on time-out or end of the stream.
    bool waitForStandardError(const std::function<bool(const std::string&)>& condition,
                              std::chrono::milliseconds timeout);

    // Waits for the exit (killing the child after timeout) and for both
    // streams to end.
    ChildResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    void collect(int fd, std::string& into);

    pid_t pid_ = -1;
    bool reaped_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string standardOutput_;
    std::string standardError_;
    bool standardErrorClosed_ = false;
    std::thread outputReader_;
    std::thread errorReader_;
    ChildResult result_;
};

// Runs a program to its end and gives its result.
ChildResult run(const std::vector<std::string>& arguments,
                const ChildProcess::Options& options = {});

// Runs the task with a request word and arguments.
ChildResult runTask(const std::vector<std::string>& arguments,
                    const ChildProcess::Options& options = {});

// The standard output of the real ffmpeg with the task's leading options and
// one listing word: what the task's parsers are fed.
std::string ffmpegListing(const std::string& word);

// Makes a file with /usr/bin/ffmpeg (arguments after "-y"), failing the test
// when it cannot.
void makeMedia(const std::vector<std::string>& arguments);

// A descriptor of path opened with flags, at a high number (so mapping it
// into a child cannot collide), closed on exec and when the object goes.
class OpenFile {
public:
    OpenFile(const std::string& path, int flags, int mode = 0644);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The top-level box types of an MP4 file, in order.
std::vector<std::string> mp4TopLevelBoxes(const std::string& path);

// The processes whose parent is pid.
std::vector<pid_t> childrenOf(pid_t pid);

// Whether a process with that id exists (a zombie counts as gone).
bool processAlive(pid_t pid);

std::string readFile(const std::string& path);

} // namespace cinderjob::testing
