// A scripted stand-in for the task executable. The service starts it like
// the real task (a request word, then arguments); every argument after the
// request word is one step, run in order:
//
//   out:TEXT / err:TEXT       one frame with payload TEXT on stdout / stderr
//   rawout:HEX / rawerr:HEX   bytes given in hex, unframed
//   dribble-err:TEXT          one stderr frame, one byte per write, 2 ms apart
//   sleep:MS                  pause
//   exit:N                    exit with status N (the default end is status 0)
//   raise:SIG                 end by signal SIG
//   on-term:PATH:MODE         on SIGTERM append "TERM <ms since start>" to PATH,
//                             then exit 0 (MODE exit) or carry on (MODE ignore)
//   wait-term                 wait until a SIGTERM arrives (use with ignore:
//                             waits forever, so SIGKILL ends it)
//   fds                       one stdout frame {"fds": {"N": "what N is", …}}
//                             naming every open descriptor; for descriptors 3
//                             and up that are files, "what" is their content
//   args                      one stdout frame {"args": [the whole argv]}, then
//                             the end (status 0): later arguments are data
//   env:NAME                  one stdout frame {"env": value of NAME, or null}
//   write-fd:N:TEXT           write TEXT to descriptor N
//   create-file PATH          (two arguments) create PATH holding "scratch"
//   hold-pipes:MS             leave a grandchild that keeps stdout and stderr
//                             open for MS after this process exits
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
std::string termLog;
bool termExits = true;
volatile sig_atomic_t termSeen = 0;

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::_Exit(120);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string frame(const std::string& payload) {
    std::uint32_t n = static_cast<std::uint32_t>(payload.size());
    std::string out;
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    return out + payload;
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void onTerm(int) {
    termSeen = 1;
    if (!termLog.empty()) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
        char line[64];
        int length = std::snprintf(line, sizeof line, "TERM %lld\n", static_cast<long long>(ms));
        int fd = ::open(termLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, line, static_cast<std::size_t>(length));
            (void)ignored;
            ::close(fd);
        }
    }
    if (termExits)
        ::_exit(0);
}

std::string describeDescriptor(int fd) {
    char link[256];
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    std::string target = n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "?";
    struct stat info {};
    if (fd >= 3 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string content;
        char buffer[256];
        off_t offset = 0;
        ssize_t got;
        while ((got = ::pread(fd, buffer, sizeof buffer, offset)) > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
            offset += got;
        }
        return content;
    }
    return target;
}

std::string descriptorsJSON() {
    std::vector<int> open;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0)
            open.push_back(fd);
    std::string json = "{\"fds\":{";
    bool first = true;
    for (int fd : open) {
        if (!first)
            json += ",";
        first = false;
        json += '"';
        json += std::to_string(fd);
        json += "\":\"";
        json += escaped(describeDescriptor(fd));
        json += '"';
    }
    return json + "}}";
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        std::string step = argv[i];
        auto colon = step.find(':');
        std::string verb = step.substr(0, colon);
        std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (verb == "out") {
            writeAll(1, frame(value));
        } else if (verb == "err") {
            writeAll(2, frame(value));
        } else if (verb == "rawout") {
            writeAll(1, unhex(value));
        } else if (verb == "rawerr") {
            writeAll(2, unhex(value));
        } else if (verb == "dribble-err") {
            for (char c : frame(value)) {
                writeAll(2, std::string(1, c));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
        } else if (verb == "exit") {
            return std::stoi(value);
        } else if (verb == "raise") {
            int sig = std::stoi(value);
            ::signal(sig, SIG_DFL);
            ::raise(sig);
        } else if (verb == "on-term") {
            auto last = value.rfind(':');
            termLog = value.substr(0, last);
            termExits = value.substr(last + 1) == "exit";
            struct sigaction action {};
            action.sa_handler = onTerm;
            ::sigaction(SIGTERM, &action, nullptr);
        } else if (verb == "wait-term") {
            while (!termSeen)
                ::pause();
            if (!termExits)
                for (;;)
                    ::pause();
        } else if (verb == "fds") {
            writeAll(1, frame(descriptorsJSON()));
        } else if (verb == "args") {
            std::string json = "{\"args\":[";
            for (int j = 0; j < argc; ++j)
                json += (j ? ",\"" : "\"") + escaped(argv[j]) + "\"";
            writeAll(1, frame(json + "]}"));
            return 0;
        } else if (verb == "env") {
            const char* variable = std::getenv(value.c_str());
            writeAll(1, frame(variable ? "{\"env\":\"" + escaped(variable) + "\"}"
                                       : std::string("{\"env\":null}")));
        } else if (verb == "write-fd") {
            auto second = value.find(':');
            writeAll(std::stoi(value.substr(0, second)), value.substr(second + 1));
        } else if (verb == "create-file" && i + 1 < argc) {
            int fd = ::open(argv[++i], O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0)
                return 121;
            writeAll(fd, "scratch");
            ::close(fd);
        } else if (verb == "hold-pipes") {
            if (::fork() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
                ::_exit(0);
            }
        } else {
            std::fprintf(stderr, "FakeCinderjob: unknown step %s\n", step.c_str());
            return 122;
        }
    }
    return 0;
}
