// The start of a large library whose offline rules remove finished
// downloads, with 100 of them watched more than a day ago: the library is
// loaded, the download manager is made as the application makes it, and
// the event loop runs for 10 s while a 2 ms timer watches the window's
// thread. Reports the load, the longest stretch the thread was away from
// its events after that, and resident memory: idle (after the load), the
// peak and after 10 s.
// Everything it writes goes to a throwaway HOME and XDG folders.
//
//   RemoveFinishedStartBenchmark [entries] [expired downloads]
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "ProcessStatus.h"
#include "ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace orvane;

using orvane::benchmarks::statusKiB;

namespace {

LibraryEntry entryAt(int i, Date now) {
    const QString id = QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0'));
    VideoMeta meta;
    meta.id = id;
    meta.title = QStringLiteral("A fairly ordinary video title number %1 with some words").arg(i);
    meta.channel = QStringLiteral("Channel %1").arg(i % 300);
    meta.duration = 300 + i % 3000;
    meta.description = QString(400, QLatin1Char('d'));
    for (int c = 0; c < 6; ++c)
        meta.chapters.push_back(Chapter{.start_time = c * 60.0,
                                        .end_time = c * 60.0 + 60,
                                        .title = QStringLiteral("Chapter %1").arg(c)});
    LibraryEntry entry = LibraryEntry::create(id, meta, now.addingSeconds(-90000 - i));
    entry.position = i % 500;
    entry.added = now.addingSeconds(-900000 - i);
    return entry;
}

} // namespace

int main(int argc, char* argv[]) {
    const fixtures::ScopedPlaces places;
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    const int expired = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, count) : 100;

    // The downloads: one small, intact movie copied for each.
    const QString downloads = Downloads::folderPath();
    QDir().mkpath(downloads);
    const QString sample = downloads + QStringLiteral("/sample.mp4");
    if (QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                          {"-v", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=160x90:rate=10:duration=1", "-c:v", "libx264", "-preset",
                           "ultrafast", "-pix_fmt", "yuv420p", sample}) != 0) {
        std::fprintf(stderr, "could not make the sample movie\n");
        return 1;
    }
    const Date now = Date::now();
    {
        Library library(Library::dir(), Clock::system());
        Library::Entries entries;
        entries.reserve(count);
        for (int i = 0; i < count; ++i) {
            LibraryEntry entry = entryAt(i, now);
            if (i < expired) {
                const QString path =
                    downloads + QStringLiteral("/Video %1 [%2].mp4").arg(i).arg(entry.id);
                QFile::copy(sample, path);
                entry.finished = true;
                entry.finishedAt = now.addingSeconds(-2 * 86400);
                entry.download = DownloadInfo{.path = path,
                                              .quality = DownloadQuality::compatible,
                                              .bytes = QFileInfo(path).size(),
                                              .date = now.addingSeconds(-3 * 86400)};
            }
            entries.insert(entry.id, std::move(entry));
        }
        library.setEntries(std::move(entries));
        library.save();
        Organization org = library.org();
        org.rules.removeFinished = true;
        library.setOrg(org);
        library.saveOrganize();
    }
    QFile::remove(sample);

    const long beforeKiB = statusKiB("VmRSS");
    QElapsedTimer loading;
    loading.start();
    Library library(Library::dir(), Clock::system());
    const double loadMs = double(loading.nsecsElapsed()) / 1e6;
    Downloads manager(library, Clock::system(), {});
    const long idleKiB = statusKiB("VmRSS");

    // The longest time between two ticks of a 2 ms timer, less the 2 ms.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    long peakKiB = idleKiB;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 at = clock.nsecsElapsed();
        longest = std::max(longest, at - last - 2'000'000);
        last = at;
        peakKiB = std::max(peakKiB, statusKiB("VmRSS"));
    });
    watch.start(2);
    QTimer::singleShot(10'000, &app, &QCoreApplication::quit);
    app.exec();
    const long afterKiB = statusKiB("VmRSS");
    library.waitForWrites();

    int left = 0;
    for (const LibraryEntry& entry : library.entries())
        if (entry.download)
            ++left;
    std::printf("library of %d entries, %d finished downloads watched 2 days ago\n", count,
                expired);
    std::printf("load on the window's thread      %8.1f ms (before the event loop)\n", loadMs);
    std::printf("longest stretch after the load   %8.1f ms\n", double(longest) / 1e6);
    std::printf("resident: before %.1f MB, idle %.1f MB, peak %.1f MB, after 10 s %.1f MB "
                "(%.2f x idle)\n",
                beforeKiB / 1024.0, idleKiB / 1024.0, peakKiB / 1024.0, afterKiB / 1024.0,
                double(afterKiB) / double(idleKiB));
    std::printf("downloads removed: %d of %d\n", expired - left, expired);
    return left == 0 ? 0 : 1;
}
