// Helpers for the client library's tests: a scripted service transport that
// records requests and answers them on the test's word, a sender that plays
// the service's side of a job's status connection, polling for a condition,
// scratch folders, and readers for what ffmpeg wrote.
#pragma once

#include "Linkwell/Connection.h"
#include "Trelix/FFmpeg.h"
#include "TrelixServiceFramework/TrelixStatusProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trelix::testing {

// Polls predicate until it holds (true) or limit has passed (false). The
// limit is generous: on a loaded two-core machine deliveries between threads
// can take seconds, and it costs nothing when the predicate comes true.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A private folder under TMPDIR, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

// The arguments with every file token replaced by "T0", "T1", … in the
// order of tokens, so that lists can be compared with expected ones.
std::vector<std::string> normalised(const RequestBuilder::Built& built);
std::vector<std::string> normalised(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& tokens);

// Plays the service: records every request and answers it when told.
class ScriptedTransport final : public ServiceTransport {
public:
    struct Invocation {
        std::string jobID;
        linkwell::Endpoint endpoint;
        FFmpegRequest request{"", {}};
        std::vector<std::string> tokens;
        std::vector<linkwell::FileHandle> handles;
        Reply reply;
        Failure failure;
    };

    // Answers every request at once with this value instead of recording it
    // for a later answer.
    void answerAllWith(linkwell::Object value);

    void invoke(const std::string& jobID, const linkwell::Endpoint& endpoint,
                const FFmpegRequest& request, const std::vector<std::string>& fileTokens,
                const std::vector<linkwell::FileHandle>& fileHandles, Reply reply,
                Failure failure) override;
    void cancel(const std::string& jobID) override;
    void invalidate() override;

    // The n-th request (from 0), waiting up to limit for it; throws when it
    // does not come.
    Invocation& invocation(std::size_t n,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));
    std::size_t invocationCount() const;
    std::vector<std::string> cancelledJobs() const;
    int invalidations() const;

    void succeed(std::size_t n, linkwell::Object value = linkwell::Object::string("Success"));
    void failWithCode(std::size_t n, std::int64_t code,
                      std::string domain = std::string(ServiceError::errorDomain));
    void failConnection(std::size_t n);

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::unique_ptr<Invocation>> invocations_;
    std::vector<std::string> cancelled_;
    int invalidations_ = 0;
    std::optional<linkwell::Object> automaticAnswer_;
};

// The service's end of one job's status connection, over a real Linkwell
// connection to the job's listener endpoint.
class StatusSender {
public:
    explicit StatusSender(const linkwell::Endpoint& endpoint);
    // Also waits until the listener has taken the connection, so that what
    // is sent counts as on its way (a listener only waits for connections it
    // has accepted).
    explicit StatusSender(const JobStatusListener& listener);
    ~StatusSender();

    void log(FFmpegStatus::Domain domain, const std::string& message);
    void progress(const FFmpegProgress& progress);
    // Ends the connection after everything sent has gone out.
    void close();

private:
    std::shared_ptr<linkwell::Connection> connection_;
    std::shared_ptr<TrelixStatusProtocol> proxy_;
};

// A progress record with an output time and a speed.
FFmpegProgress wireProgress(double outTime, std::optional<double> speed = std::nullopt);

// The four-character types of the top-level boxes of an MP4 file, in order.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& file);

// The bundled service executable, or nothing when it is not built.
std::optional<std::filesystem::path> bundledService();

// Runs ffmpeg (with -y -loglevel error) and throws when it fails.
void runFFmpeg(const std::vector<std::string>& arguments);

} // namespace trelix::testing
