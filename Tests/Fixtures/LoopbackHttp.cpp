/*
 * Performs one blocking HTTP exchange per call on a fresh socket. loopbackRequest() connects,
 * sends the request in full, collects bytes until the server closes the connection, and hands them
 * to parseResponse(). Failures in either half are thrown as std::runtime_error, and the Socket
 * object closes the descriptor on every way out.
 */
#include "LoopbackHttp.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orvane::fixtures {

namespace {

// Owns one descriptor. A failed socket() throws from the constructor, so the destructor never sees
// a negative descriptor; copying is deleted because two owners would close it twice.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0)
            fail("socket");
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

    // Takes the reason from errno, so it must be called before another system call can change it.
    [[noreturn]] static void fail(const std::string& what) {
        throw std::runtime_error("loopback request: " + what + ": " + std::strerror(errno));
    }

private:
    int fd_;
};

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Also drops a trailing '\r', but leaves blanks inside the text alone.
std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// Expects the complete answer. Without the blank line that ends the headers it throws, which is
// also what happens when the server closes without answering.
LoopbackResponse parseResponse(const std::string& raw) {
    const auto headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        throw std::runtime_error("loopback request: incomplete response");
    LoopbackResponse response;
    std::string_view head(raw.data(), headerEnd);
    const auto lineEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, lineEnd);
    const auto space = statusLine.find(' ');
    // Requires room for three characters after the first space. In "HTTP/1.0 200 OK" the space is
    // at 8, so the digits are read from 9 to 11 and build up 2, 20, 200.
    if (statusLine.substr(0, 5) != "HTTP/" || space == std::string_view::npos ||
        statusLine.size() < space + 4)
        throw std::runtime_error("loopback request: bad status line");
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(statusLine[i])))
            throw std::runtime_error("loopback request: bad status line");
        response.status = response.status * 10 + (statusLine[i] - '0');
    }
    // No line break in the head means a status line without any headers.
    if (lineEnd != std::string_view::npos) {
        std::string_view rest = head.substr(lineEnd + 2);
        while (!rest.empty()) {
            const auto end = rest.find("\r\n");
            const std::string_view line = rest.substr(0, end);
            // Splits at the first colon only, so a value such as a URL keeps its own colons. Lines
            // without a colon are skipped, and a repeated name keeps its last value.
            if (const auto colon = line.find(':'); colon != std::string_view::npos)
                response.headers[lower(std::string(line.substr(0, colon)))] =
                    trim(line.substr(colon + 1));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        }
    }
    response.body = raw.substr(headerEnd + 4);
    return response;
}

} // namespace

LoopbackResponse loopbackRequest(int port, std::string_view method, std::string_view target,
                                 std::string_view body, std::string_view contentType,
                                 std::chrono::milliseconds timeout) {
    Socket socket;
    // The limit applies to each blocking socket call, not to the exchange as a whole. 1500 ms is
    // split into 1 s and 500000 us.
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Socket::fail("connect to port " + std::to_string(port));

    std::string request;
    request.append(method).append(" ").append(target).append(" HTTP/1.0\r\n");
    request.append("Host: 127.0.0.1:").append(std::to_string(port)).append("\r\n");
    request.append("Content-Type: ").append(contentType).append("\r\n");
    request.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
    request.append(body);
    // send() may take only part of the data, so the loop goes on from the first unsent byte.
    for (size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL makes a connection closed by the server an ordinary error instead of a
        // SIGPIPE that would end the test process.
        const ssize_t n =
            ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Socket::fail("send");
        sent += static_cast<size_t>(n);
    }

    // HTTP/1.0: the server closes the connection after its answer.
    std::string raw;
    char buffer[65536];
    // Only a return of 0, the server's close, ends the answer; an interrupted call is repeated,
    // and an expired time-out arrives as an error.
    for (;;) {
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Socket::fail("receive");
        if (n == 0)
            break;
        raw.append(buffer, static_cast<size_t>(n));
    }
    return parseResponse(raw);
}

} // namespace orvane::fixtures
