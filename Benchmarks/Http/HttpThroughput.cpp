// Measures download throughput of the platform HTTP client from the loopback
// fixture server against the curl command line on the same file, and prints
// the ratio. Usage: HttpThroughput [size-in-MiB] [rounds]
#include "Platform/Http/HttpClient.h"

#include "BenchmarkTiming.h"
#include "FixtureServer.h"
#include "PatternFiles.h"

#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using orvane::benchmarks::bestOf;

int main(int argc, char* argv[]) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // Widened before multiplying, so the product is formed in 64 bits; 256 MiB gives 268435456
    // bytes.
    const qint64 size = static_cast<qint64>(mebibytes) * 1024 * 1024;

    QTemporaryDir dir;
    orvane::fixtures::writePatternFile(dir.filePath(QStringLiteral("payload.bin")).toStdString(), size);
    orvane::fixtures::FixtureServer server(dir.path().toStdString());
    const QString url = QString::fromStdString(server.url("/payload.bin"));

    // The body goes to /dev/null here and with curl, so neither side's time includes writing to a
    // disk.
    const double ours = bestOf(rounds, [&] {
        const int fd = ::open("/dev/null", O_WRONLY);
        orvane::HttpRequest request;
        request.url = QUrl(url);
        request.outputFd = fd;
        request.timeout = std::chrono::milliseconds(0);
        const auto response = orvane::Http::fetch(request);
        ::close(fd);
        // A download that ends early would pass for a fast one, so a wrong byte count stops the
        // whole run.
        if (response.bytesReceived != size) {
            std::fprintf(stderr, "short download: %lld bytes\n", static_cast<long long>(response.bytesReceived));
            std::exit(1);
        }
    });
    // This time includes starting the curl process, which the client's time has no counterpart
    // for.
    const double curl = bestOf(rounds, [&] {
        QProcess process;
        process.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
        process.waitForFinished(-1);
    });

    const double mib = static_cast<double>(mebibytes);
    std::printf("file            %ld MiB, best of %d\n", mebibytes, rounds);
    std::printf("HttpClient      %.3f s  %.1f MiB/s\n", ours, mib / ours);
    std::printf("curl            %.3f s  %.1f MiB/s\n", curl, mib / curl);
    // Throughput is size over time and the size is the same, so the ratio of throughputs is the
    // times turned round: curl at 0.50 s and the client at 0.40 s print 1.25, the client being
    // faster.
    std::printf("ratio           %.2f (HttpClient throughput / curl throughput)\n", curl / ours);
    return 0;
}
