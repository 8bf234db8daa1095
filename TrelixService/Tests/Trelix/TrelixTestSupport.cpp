#include "TrelixTestSupport.h"

#include "TrelixServiceFramework/TrelixInterfaces.h"

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this; runFFmpeg passes it on so that ffmpeg inherits
// the test's environment.
extern char** environ;

namespace trelix::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X characters
    // in place, so the pattern has to be a writable string, and it holds the real name only after
    // the call.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelix-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> normalised(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& tokens) {
    std::vector<std::string> result;
    for (std::string argument : arguments) {
        // Tokens are replaced one after another in the same string: with tokens {"abc", "xyz"},
        // "xyz:abc" becomes "xyz:T0" and then "T1:T0". Each search resumes behind the inserted
        // name, so replaced text is not scanned again for the same token.
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            std::string name(1, 'T');
            name += std::to_string(i);
            for (auto at = argument.find(tokens[i]); at != std::string::npos;
                 at = argument.find(tokens[i], at + name.size()))
                argument.replace(at, tokens[i].size(), name);
        }
        result.push_back(std::move(argument));
    }
    return result;
}

std::vector<std::string> normalised(const RequestBuilder::Built& built) {
    return normalised(built.request.arguments(), built.tokens);
}

void ScriptedTransport::answerAllWith(linkwell::Object value) {
    std::lock_guard lock(mutex_);
    automaticAnswer_ = std::move(value);
}

void ScriptedTransport::invoke(const std::string& jobID, const linkwell::Endpoint& endpoint,
                               const FFmpegRequest& request,
                               const std::vector<std::string>& fileTokens,
                               const std::vector<linkwell::FileHandle>& fileHandles, Reply reply,
                               Failure failure) {
    // Copied under the lock but used after it is released. The mutex is not recursive, so a reply
    // that led to cancel or another invoke on this thread would deadlock if the lock were still
    // held.
    std::optional<linkwell::Object> answer;
    {
        std::lock_guard lock(mutex_);
        // Held by pointer so that the reference handed out by invocation() stays valid when the
        // vector grows.
        auto invocation = std::make_unique<Invocation>();
        invocation->jobID = jobID;
        invocation->endpoint = endpoint;
        invocation->request = request;
        invocation->tokens = fileTokens;
        invocation->handles = fileHandles;
        // Copied rather than moved, because the automatic answer below still needs it. The request
        // is recorded in both cases, so invocationCount() includes requests answered
        // automatically.
        invocation->reply = reply;
        invocation->failure = std::move(failure);
        invocations_.push_back(std::move(invocation));
        answer = automaticAnswer_;
    }
    arrived_.notify_all();
    if (answer)
        reply(*answer, std::nullopt);
}

// Only notes the ID; neither callback of the job is run, so a test that wants the job to end must
// still answer it.
void ScriptedTransport::cancel(const std::string& jobID) {
    std::lock_guard lock(mutex_);
    cancelled_.push_back(jobID);
}

void ScriptedTransport::invalidate() {
    std::lock_guard lock(mutex_);
    ++invalidations_;
}

ScriptedTransport::Invocation& ScriptedTransport::invocation(std::size_t n,
                                                             std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate also covers a request that arrived before the wait began. Index n exists once
    // the size exceeds n: request 0 needs a size of at least 1.
    if (!arrived_.wait_for(lock, limit, [&] { return invocations_.size() > n; }))
        throw std::runtime_error("request " + std::to_string(n) + " never came");
    return *invocations_[n];
}

std::size_t ScriptedTransport::invocationCount() const {
    std::lock_guard lock(mutex_);
    return invocations_.size();
}

std::vector<std::string> ScriptedTransport::cancelledJobs() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

int ScriptedTransport::invalidations() const {
    std::lock_guard lock(mutex_);
    return invalidations_;
}

void ScriptedTransport::succeed(std::size_t n, linkwell::Object value) {
    // Waits for the request if it has not come yet, and copies the callback so that it is called
    // from a local, outside the lock.
    auto reply = invocation(n).reply;
    reply(std::move(value), std::nullopt);
}

void ScriptedTransport::failWithCode(std::size_t n, std::int64_t code, std::string domain) {
    auto reply = invocation(n).reply;
    // An error reported by the service travels through reply with an empty value; failConnection
    // uses the separate failure callback instead.
    reply(linkwell::Object(), linkwell::RemoteError{std::move(domain), code, "scripted failure"});
}

void ScriptedTransport::failConnection(std::size_t n) {
    auto failure = invocation(n).failure;
    failure(linkwell::ConnectionError::make(linkwell::ConnectionError::interrupted));
}

StatusSender::StatusSender(const linkwell::Endpoint& endpoint)
    : connection_(linkwell::Connection::connect(endpoint)) {
    connection_->setRemoteObjectInterface(TrelixInterfaces::status());
    connection_->resume();
    proxy_ = connection_->remoteObjectProxy<TrelixStatusProtocol>();
}

StatusSender::StatusSender(const JobStatusListener& listener) : StatusSender(listener.endpoint()) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline bounds the wait at 30 seconds, and a steady clock keeps changes to the system
    // time from stretching or shortening it.
    while (listener.listener()->openConnectionCount() == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StatusSender::~StatusSender() {
    close();
}

void StatusSender::log(FFmpegStatus::Domain domain, const std::string& message) {
    proxy_->status(FFmpegStatus(domain, message, 0));
}

void StatusSender::progress(const FFmpegProgress& progress) {
    proxy_->progress(progress);
}

void StatusSender::close() {
    connection_->invalidate();
}

FFmpegProgress wireProgress(double outTime, std::optional<double> speed) {
    FFmpegProgress progress;
    // Frame and rate are fixed, so expected values in tests depend only on the two parameters.
    progress.frame = 10;
    progress.fps = 25;
    progress.outTime = outTime;
    progress.speed = speed;
    return progress;
}

std::vector<std::string> topLevelBoxes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> boxes;
    for (;;) {
        unsigned char header[8];
        // A read that comes up short, as at the end of the file, ends the walk.
        if (!in.read(reinterpret_cast<char*>(header), 8))
            break;
        // Sizes are big-endian and include the header: a size of 24 means 16 bytes of content to
        // skip. The type is stored before the size is checked, so the last box is listed even when
        // the walk stops at it.
        std::uint64_t size = (std::uint64_t(header[0]) << 24) | (std::uint64_t(header[1]) << 16) |
                             (std::uint64_t(header[2]) << 8) | header[3];
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        std::uint64_t headerSize = 8;
        // Size 1 announces a 64-bit size after the type, which makes the header 16 bytes long.
        if (size == 1) {
            unsigned char large[8];
            if (!in.read(reinterpret_cast<char*>(large), 8))
                break;
            size = 0;
            for (unsigned char byte : large)
                size = (size << 8) | byte;
            headerSize = 16;
        }
        if (size == 0)
            break; // to the end of the file
        // Without this stop the unsigned subtraction below would wrap round to a huge offset.
        if (size < headerSize)
            break;
        in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
    }
    return boxes;
}

std::optional<fs::path> bundledService() {
    fs::path service = fs::path(ORVANE_BUNDLE_DIR) / "libexec/TrelixService/TrelixService";
    if (!fs::exists(service))
        return std::nullopt;
    return service;
}

void runFFmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"/usr/bin/ffmpeg", "-nostdin", "-hide_banner",
                                     "-loglevel",       "error",    "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in command, which must not change until the child has
    // been spawned. The null entry marks the end of the list.
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("ffmpeg cannot be started");
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code is meaningful only after a normal exit, so that is tested first; death by a
    // signal counts as failure too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ffmpeg failed");
}

} // namespace trelix::testing
