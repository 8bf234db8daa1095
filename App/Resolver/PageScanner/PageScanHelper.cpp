// orvane-pagescan: scans one web page for the application. It reads one
// request line on its input, loads the page in the web engine, and writes
// one reply line on its output: the page's links, or the navigation error
// the scan ended with. Exits 0 once the reply is written, 2 on a request it
// cannot read.
#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/ScanWire.h"
#include "Resolver/PageScanner/WebPageScan.h"
#include "Resolver/SpawnedChild.h"

#include <QApplication>
#include <QCoroTask>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace orvane;

constexpr qsizetype longestRequest = 1024 * 1024;

// The request: everything on the input up to its end, bounded.
std::optional<QByteArray> readRequest() {
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(chunk, got);
        if (bytes.size() > longestRequest)
            return std::nullopt;
    }
}

// The reply goes to a descriptor of its own: the web engine and Qt may write
// to the standard output, which is pointed at the standard error instead.
int takeReplyChannel() {
    const int reply = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return reply;
}

bool writeReply(int fd, QByteArray line) {
    line.append('\n');
    return writeAll(fd, line.constData(), line.size());
}

QCoro::Task<QByteArray> replyTo(ScanWire::Request request) {
    WebPageScan scan;
    try {
        auto scanning = scan.scan(request.url, request.settle, request.timeout);
        co_return ScanWire::encodePage(ScanWire::bounded(co_await scanning));
    } catch (const NavigationError& error) {
        co_return ScanWire::encodeFailure(error);
    } catch (const std::exception& error) {
        co_return ScanWire::encodeFailure(NavigationError(NavigationError::Domain::internal, 0,
                                                          QString::fromUtf8(error.what()),
                                                          request.url));
    }
}

QCoro::Task<> answer(ScanWire::Request request, int replyChannel) {
    auto replying = replyTo(std::move(request));
    const QByteArray reply = co_await replying;
    const bool written = writeReply(replyChannel, reply);
    // Nothing is left to do once the reply is out: the web engine's own
    // tear-down could only delay the exit or end it with a failure.
    std::fflush(stderr);
    ::_exit(written ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<QByteArray> request = readRequest();
    const int replyChannel = takeReplyChannel();
    ScanWire::Request decoded;
    try {
        if (!request || replyChannel < 0)
            throw std::runtime_error("no request on the input");
        decoded = ScanWire::decodeRequest(request->trimmed());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvane-pagescan: %s\n", error.what());
        return 2;
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QTimer::singleShot(0, &application,
                       [decoded, replyChannel] { answer(decoded, replyChannel); });
    return application.exec();
}
