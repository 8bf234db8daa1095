// The real service running real tasks (Cinderjob and FFmpeg) under their
// sandbox, with argument lists made here rather than by the client: a task
// reaches the files it was handed and its own scratch folder, and nothing
// else of the user's, however its arguments name them. Skipped where the
// kernel has no Landlock, since nothing is confined there.
#include "Linkwell/Connection.h"
#include "Linkwell/ServiceCatalog.h"
#include "Posix/Environment.h"
#include "Posix/ProcessSpawn.h"
#include "Posix/ProcessWait.h"
#include "Posix/Sandbox.h"
#include "ServiceTestSupport.h"
#include "TrelixService/ScratchFolders.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixServiceFramework/TrelixInvokeProtocol.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace trelix;
using namespace trelix::testing;
using linkwell::ServiceCatalog;

namespace {

namespace fs = std::filesystem;

// A second of small test video, made by FFmpeg itself.
void makeVideo(const std::string& path) {
    orvane::posix::SpawnPlan plan;
    plan.path = "/usr/bin/ffmpeg";
    plan.arguments = {plan.path, "-nostdin", "-loglevel",
                      "error",   "-y",       "-f",
                      "lavfi",   "-i",       "testsrc=duration=1:size=64x48:rate=10",
                      "-c:v",    "mpeg4",    path};
    plan.environment = orvane::posix::currentEnvironment();
    const auto status = orvane::posix::waitForProcess(orvane::posix::spawnProcess(plan));
    if (!status || orvane::posix::exitCodeOf(*status) != 0)
        throw std::runtime_error("ffmpeg could not make the test video");
}

// A file of the test's home folder, removed at the end.
class HomeFile {
public:
    explicit HomeFile(const std::string& name) {
        const char* home = std::getenv("HOME");
        path_ =
            std::string(home && *home ? home : "/tmp") + "/" + name + "-" + UUID::random().text();
    }
    ~HomeFile() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class SandboxedJob : public ::testing::Test {
protected:
    void SetUp() override {
        if (orvane::posix::landlockABI() == 0)
            GTEST_SKIP() << "This kernel has no Landlock (before Linux 5.13, or left out at "
                            "boot): the service runs its tasks unconfined here.";
        ServiceCatalog::shared().registerExecutable(name, serviceExecutable());
        connection = linkwell::Connection::toService(name);
        connection->setRemoteObjectInterface(TrelixInterfaces::invoke());
        connection->resume();
        source = folder.file("source.mp4");
        makeVideo(source);
    }
    void TearDown() override {
        if (!connection)
            return;
        connection->invalidate();
        ServiceCatalog::shared().unregister(name);
        // A retained folder outlives its job; this test's go with it.
        for (const auto& id : retainedScratch)
            ScratchFolders(ScratchFolders::defaultTemporaryDirectory()).remove(id);
    }

    struct Job {
        std::string id = UUID::random().text();
        std::shared_ptr<StatusRecorder> status = std::make_shared<StatusRecorder>();
        ReplyCatcher reply;

        // Everything FFmpeg logged, one line each.
        std::string log() const {
            std::string text;
            for (const auto& event : status->events())
                if (event.status)
                    text += event.status->message() + "\n";
            return text;
        }
    };

    // Runs one "-ffmpeg" request to its answer.
    std::unique_ptr<Job> run(std::vector<std::string> arguments,
                             std::vector<std::string> tokens = {},
                             std::vector<linkwell::FileHandle> handles = {}) {
        auto job = std::make_unique<Job>();
        job->status->resume();
        auto service =
            connection->remoteObjectProxy<TrelixInvokeProtocol>(job->reply.errorHandler());
        service->invoke(job->id, job->status->endpoint(),
                        FFmpegRequest("-ffmpeg", std::move(arguments)), std::move(tokens),
                        std::move(handles), job->reply.reply());
        EXPECT_TRUE(job->reply.wait(60s));
        EXPECT_FALSE(job->reply.connectionError());
        // Status messages travel apart from the reply; let them land.
        std::this_thread::sleep_for(200ms);
        return job;
    }

    // A copy of the source into the scratch folder of a new retained
    // identifier, by a job of its own; the path of the copy.
    std::string copyIntoOtherScratch() {
        const UUID id = UUID::random();
        retainedScratch.push_back(id.text());
        const std::string input = FFmpegRequest::token(UUID::random());
        auto job = run({"-fd", input, "-i", "fd:", "-c", "copy", "-f", "mp4",
                        FFmpegRequest::scratchToken(id, true)},
                       {input}, {openForReading(source)});
        EXPECT_FALSE(job->reply.error()) << job->log();
        const std::string copy =
            ScratchFolders(ScratchFolders::defaultTemporaryDirectory()).folder(id.text()) + "/pass";
        EXPECT_TRUE(fs::is_regular_file(copy));
        return copy;
    }

    // The output the client would hand: a file of the test folder.
    std::pair<std::string, linkwell::FileHandle> handedOutput(const std::string& name) {
        return {FFmpegRequest::token(UUID::random()), openForWriting(folder.file(name))};
    }

    std::string name = "test.trelix.sandbox." + UUID::random().text();
    std::shared_ptr<linkwell::Connection> connection;
    TemporaryDirectory folder;
    std::string source;
    std::vector<std::string> retainedScratch;
};

TEST_F(SandboxedJob, AnInputThatWasNotHandedCannotBeRead) {
    HomeFile home("sandbox-input.mp4");
    fs::copy_file(source, home.path());
    struct Case {
        const char* what;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"a file of the home folder", home.path()},
        {"the scratch folder of another job", copyIntoOtherScratch()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = readFile(c.input);
        auto [token, handle] = handedOutput("out.mp4");
        auto job =
            run({"-i", "file:" + c.input, "-c", "copy", "-f", "mp4", "-y", "-fd", token, "fd:"},
                {token}, {handle});
        EXPECT_EQ(job->reply.serviceError(), ServiceError::failure);
        EXPECT_NE(job->log().find("Permission denied"), std::string::npos) << job->log();
        EXPECT_TRUE(readFile(c.input) == original) << "the input is untouched";
        EXPECT_EQ(fs::file_size(folder.file("out.mp4")), 0u) << "nothing was written";
    }

    // The same file handed to the job is read.
    auto [token, handle] = handedOutput("out.mp4");
    const std::string input = FFmpegRequest::token(UUID::random());
    auto job =
        run({"-fd", input, "-i", "fd:", "-c", "copy", "-f", "mp4", "-y", "-fd", token, "fd:"},
            {input, token}, {openForReading(home.path()), handle});
    EXPECT_FALSE(job->reply.error()) << job->log();
    EXPECT_GT(fs::file_size(folder.file("out.mp4")), 0u);
}

TEST_F(SandboxedJob, AnOutputOutsideItsScratchFolderCannotBeWritten) {
    HomeFile home("sandbox-output.mp4");
    const std::string otherCopy = copyIntoOtherScratch();
    const std::string otherOriginal = readFile(otherCopy);
    const std::string otherFolder = fs::path(otherCopy).parent_path().string();
    struct Case {
        const char* what;
        std::string output;
        bool existed;
    };
    const std::vector<Case> cases = {
        {"a new file of the home folder", home.path(), false},
        {"a new file in another job's scratch folder", otherFolder + "/made.mp4", false},
        {"another job's scratch file", otherCopy, true},
    };
    const std::string input = FFmpegRequest::token(UUID::random());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = run({"-fd", input, "-i", "fd:", "-c", "copy", "-f", "mp4", "-y", c.output},
                       {input}, {openForReading(source)});
        EXPECT_EQ(job->reply.serviceError(), ServiceError::failure);
        EXPECT_NE(job->log().find("Permission denied"), std::string::npos) << job->log();
        if (c.existed) {
            EXPECT_TRUE(readFile(c.output) == otherOriginal) << "the file is untouched";
        } else {
            EXPECT_FALSE(fs::exists(c.output));
        }
    }

    // Its own scratch folder takes the same output.
    auto job = run({"-fd", input, "-i", "fd:", "-c", "copy", "-f", "mp4",
                    FFmpegRequest::scratchToken(UUID::random(), false)},
                   {input}, {openForReading(source)});
    EXPECT_FALSE(job->reply.error()) << job->log();
}

} // namespace
