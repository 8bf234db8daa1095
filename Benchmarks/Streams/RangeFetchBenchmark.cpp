// Measures the ranged parallel fetcher against the curl command line on the
// same file from the loopback fixture server, with the process's peak
// memory. Usage: RangeFetchBenchmark [size-in-MiB] [rounds]
#include "BenchmarkTiming.h"
#include "FixtureServer.h"
#include "PatternFiles.h"
#include "Streams/RangeFetcher.h"

#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>

using orvane::benchmarks::bestOf;
using orvane::benchmarks::peakKiB;

int main(int argc, char* argv[]) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 128;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // Widening before the multiplication keeps the product in 64 bits; 128 MiB is 134217728 bytes.
    const std::int64_t size = static_cast<std::int64_t>(mebibytes) * 1024 * 1024;

    // Declared before the server, so the folder is removed only after the server that reads from
    // it has been destroyed.
    QTemporaryDir dir;
    orvane::fixtures::writePatternFile(dir.filePath(QStringLiteral("track.mp4")).toStdString(), size);
    orvane::fixtures::FixtureServer server(dir.path().toStdString());
    const QString url = QString::fromStdString(server.url("/track.mp4?itag=137"));
    const QString destination = dir.filePath(QStringLiteral("copy.part"));

    // The peak never falls, so it is read once before the fetches and once right after them; the
    // difference is what they added.
    const long baseline = peakKiB();
    const double ours = bestOf(rounds, [&] {
        // A fresh counter per round keeps the rounds from adding up. It is atomic because the
        // parallel requests may report from different threads.
        std::atomic<std::int64_t> received{0};
        orvane::RangeFetcher::download(
            url, size, destination, orvane::RangeFetcher::defaultParallel,
            orvane::RangeFetcher::defaultChunk, [&](std::int64_t n) { received += n; });
        if (received != size) {
            std::fprintf(stderr, "short download: %lld bytes\n",
                         static_cast<long long>(received.load()));
            std::exit(1);
        }
    });
    const long peak = peakKiB();
    // This time includes starting the process but not storing the data, which curl discards,
    // whereas the fetcher is given a destination file.
    const double curl = bestOf(rounds, [&] {
        QProcess process;
        process.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                               QStringLiteral("/dev/null"), url});
        process.waitForFinished(-1);
    });

    const double mib = static_cast<double>(mebibytes);
    // The 6 and the 4 MiB are plain text, so they must be changed by hand along with the fetcher's
    // defaults.
    std::printf("file            %ld MiB, best of %d, 6 requests of 4 MiB in flight\n", mebibytes,
                rounds);
    std::printf("RangeFetcher    %.3f s  %.1f MiB/s\n", ours, mib / ours);
    std::printf("curl            %.3f s  %.1f MiB/s (one request)\n", curl, mib / curl);
    // The file size cancels out, leaving the times swapped: 0.4 s for curl against 0.2 s gives
    // 2.00.
    std::printf("ratio           %.2f (RangeFetcher throughput / curl throughput)\n", curl / ours);
    std::printf("peak memory     %.1f MiB (%.1f MiB before the fetches)\n", peak / 1024.0,
                baseline / 1024.0);
    return 0;
}
