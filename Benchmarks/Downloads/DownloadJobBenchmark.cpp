// Measures a DASH download through the download job (the ranged fetch of
// both tracks, then the stream copy by the real transcoding service) against
// curl fetching both tracks and ffmpeg -c copy, on generated 1080p H.264 and
// AAC tracks served by the loopback fixture server, with peak memory.
// Everything it writes goes to a throwaway HOME and XDG folders.
// Usage: DownloadJobBenchmark [seconds-of-video] [rounds]
// Run from the build tree's benchmarks folder (the service is found through
// the bundle beside it).
#include "BenchmarkTiming.h"
#include "Downloads/DownloadJob.h"
#include "Downloads/RemuxSteps.h"
#include "FixtureServer.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "ScopedEnvironment.h"
#include "Streams/DASHTrack.h"
#include "Streams/RangeFetcher.h"
#include "Trelix/FFmpeg.h"
#include "Trelix/Job.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

using namespace orvane;
using orvane::benchmarks::bestOf;
using orvane::benchmarks::peakKiB;

namespace {

// Runs a program to its end, with no time limit, and returns true only when it started, was not
// ended by a crash and exited with code 0. The caller's thread blocks meanwhile, so this suits the
// generator and the baseline, not the job, which needs the event loop.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Passes on what the program prints as errors, so that the reason for a failed ffmpeg or curl
    // shows beside this benchmark's own message.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Covers only children that have ended and been waited for, which run sees to. The figure is the
// peak of the largest single process, not a sum over them, and Linux gives it in KiB.
long childrenPeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Turns the outcome of a task into two plain variables that a loop can poll. Both are held by
// reference across the co_await, so they must outlive the coroutine; main keeps its frame in a
// local until done is set.
QCoro::Task<> into(QCoro::Task<QString> task, bool& done, QString& failure) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        // The text stays empty on success, which is how main tells the two outcomes apart.
        failure = QString::fromUtf8(error.what());
    }
    // Set after the catch as well as after success; a failed download would otherwise leave main's
    // loop turning forever.
    done = true;
}

} // namespace

int main(int argc, char* argv[]) {
    // A home of its own: the job stages its tracks in the per-user cache
    // folder, which must not be the real one.
    const orvane::fixtures::ScopedPlaces places;
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so there is a second of video and a
    // round at the least.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir media;
    const QString video = media.filePath("video.mp4");
    const QString audio = media.filePath("audio.mp4");
    // Fragmented MP4 with one index for the whole track and no trailer. These are output options,
    // so they have to stand before the file name in each command.
    const QStringList dash{"-movflags", "dash+global_sidx+skip_trailer", "-f", "mp4"};
    const QString duration = QString::number(seconds);
    // A keyframe falls every 60 frames, which at 30 frames a second is 2 s, and the scene
    // threshold of 0 keeps x264 from adding more at cuts. The audio's fragments of 2000000
    // microseconds have the same length. If the video fails, the audio is not attempted.
    if (!run("/usr/bin/ffmpeg", QStringList{"-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=size=1920x1080:rate=30:duration=" + duration,
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-crf",
                                            "23",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-g",
                                            "60",
                                            "-sc_threshold",
                                            "0",
                                            "-an"} +
                                    dash + QStringList{video}) ||
        !run("/usr/bin/ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                            "sine=frequency=440:duration=" + duration, "-c:a",
                                            "aac", "-b:a", "128k", "-frag_duration", "2000000"} +
                                    dash + QStringList{audio})) {
        std::fprintf(stderr, "could not generate the tracks\n");
        return 1;
    }
    const qint64 bytes = QFileInfo(video).size() + QFileInfo(audio).size();
    fixtures::FixtureServer server(media.path().toStdString());

    QTemporaryDir home;
    VirtualClock clock;
    Library library(home.filePath("Orvane"), clock);
    // The job and the manager need each other, so they are tied in two steps: the manager is built
    // with the job's seam, then the job is given the manager. Both steps come before the first
    // start.
    const auto job = DownloadJob::create();
    Downloads downloads(library, clock, job->seam());
    job->attach(downloads);

    const QString id = QStringLiteral("dQw4w9WgXcQ");
    VideoMeta meta;
    meta.id = id;
    meta.title = "Benchmark";
    meta.duration = seconds;
    StreamRef stream;
    // This address only names the video in the application's own scheme; the addresses that lead
    // to the fixture server are those of the two tracks below.
    stream.url = "orvane-dash://" + id + "/master.m3u8";
    // Reckoned from the same clock that the library and the manager use, so the stream lies a day
    // from its expiry whatever the real time is.
    stream.expires = clock.now().addingSeconds(86400);
    stream.isHLS = true;
    // The codecs, bitrates and height are stated by hand rather than read from the generated
    // files.
    DASHTrack v;
    v.id = "137";
    v.url = QString::fromStdString(server.url("/video.mp4?itag=137"));
    v.codecs = "avc1.640028";
    v.bitrate = 5'000'000;
    v.height = 1080;
    DASHTrack a;
    a.id = "140";
    a.url = QString::fromStdString(server.url("/audio.mp4?itag=140"));
    a.codecs = "mp4a.40.2";
    a.bitrate = 128'000;
    a.isAudio = true;
    // Copies both tracks, as their addresses are used again below for curl and the ranged fetch.
    stream.dash = std::vector{v, a};
    LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
    entry.stream = stream;
    // The download is started by id alone, so the entry with its stream has to be in the library
    // first.
    library.upsert(entry);

    const QString destination = home.filePath("job.mp4");
    // The peak so far, printed beside the job's own so that the growth during the download can be
    // seen.
    const long before = peakKiB();
    QString failure;
    // Each round starts with a fresh done flag, but failure is shared: a round that fails leaves
    // its text there even if later ones succeed, and the check below then ends the run.
    const double ours = bestOf(rounds, [&] {
        bool done = false;
        auto task = into(downloads.start(id, Downloads::Quality::best, std::nullopt, destination),
                         done, failure);
        // No app.exec() runs here, so this loop delivers the events until into sets done.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    });
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "the download failed: %s\n", qPrintable(failure));
        return 1;
    }
    // Read before the ranged fetch further down, which runs in this same process and could raise
    // the peak.
    const long oursPeak = peakKiB();

    const QString fetchedVideo = home.filePath("curl-video.mp4");
    const QString fetchedAudio = home.filePath("curl-audio.mp4");
    const QString copied = home.filePath("copy.mp4");
    // Once false it stays false and the remaining rounds skip their programs. Their times would be
    // meaningless, so main returns before printing any.
    bool baselineOK = true;
    // Curl fetches both files at once, each -o belonging to the address after it, and ffmpeg
    // starts only when both are complete. The copy takes the picture from the first input and the
    // sound from the second.
    const double theirs = bestOf(rounds, [&] {
        baselineOK = baselineOK &&
                     run("/usr/bin/curl", {"-s", "--no-progress-meter", "-o", fetchedVideo, v.url,
                                           "-o", fetchedAudio, a.url, "--parallel"}) &&
                     run("/usr/bin/ffmpeg",
                         {"-v", "error", "-y", "-i", fetchedVideo, "-i", fetchedAudio, "-map",
                          "0:v", "-map", "1:a", "-c", "copy", "-f", "mp4", copied});
    });
    if (!baselineOK) {
        std::fprintf(stderr, "the curl and ffmpeg baseline failed\n");
        return 1;
    }

    // The two halves on their own, to tell where a difference lies: the
    // ranged fetch of both tracks as the job makes it, and the stream copy
    // of the fetched files through the transcoding service.
    const QString rangedVideo = home.filePath("ranged-video.mp4");
    const QString rangedAudio = home.filePath("ranged-audio.mp4");
    const double fetchAlone = bestOf(rounds, [&] {
        // The second thread lets both tracks arrive at the same time, as curl's --parallel does.
        // It is joined inside the timed block, so a round lasts as long as the slower track.
        std::thread audioFetch([&] {
            RangeFetcher::download(a.url, QFileInfo(audio).size(), rangedAudio,
                                   DownloadJob::parallel, DownloadJob::chunk, {}, {});
        });
        RangeFetcher::download(v.url, QFileInfo(video).size(), rangedVideo, DownloadJob::parallel,
                               DownloadJob::chunk, {}, {});
        audioFetch.join();
    });
    const double curlAlone = bestOf(rounds, [&] {
        run("/usr/bin/curl", {"-s", "--no-progress-meter", "-o", fetchedVideo, v.url, "-o",
                              fetchedAudio, a.url, "--parallel"});
    });
    const QString remuxed = home.filePath("remuxed.mp4");
    const double remuxAlone = bestOf(rounds, [&] {
        // Built anew in each round because streamCopy is handed the vector by move. The files are
        // the ones the ranged fetch left behind.
        std::vector<trelix::Input> inputs;
        inputs.emplace_back(std::filesystem::path(rangedVideo.toStdString()));
        inputs.emplace_back(std::filesystem::path(rangedAudio.toStdString()));
        QFile::remove(remuxed);
        RemuxSteps::createEmpty(remuxed);
        // This job is the conversion and hides the download job of the outer scope. Its value is
        // asked for within the timed block and then dropped.
        const auto job = downloads.ffmpeg()->startConversion(
            RemuxSteps::streamCopy(std::move(inputs), remuxed, meta, std::nullopt, std::nullopt));
        (void)job->value();
    });
    // Reads the files of the last curl round, so it has to come after curlAlone.
    const double ffmpegAlone = bestOf(rounds, [&] {
        run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", fetchedVideo, "-i", fetchedAudio, "-map",
                                "0:v", "-map", "1:a", "-c", "copy", "-f", "mp4", copied});
    });

    std::printf("%d s of 1080p H.264 + AAC, %.1f MB, best of %d rounds\n", seconds,
                static_cast<double>(bytes) / 1e6, rounds);
    std::printf("download job (fetch + remux)   %8.3f s\n", ours);
    std::printf("curl + ffmpeg -c copy          %8.3f s\n", theirs);
    // Time over time, so above 1 the job is slower: 1.5 s against 1.2 s prints 1.25.
    std::printf("ratio                          %8.2f\n", ours / theirs);
    std::printf("ranged fetch alone %.3f s, curl alone %.3f s; service remux alone %.3f s, "
                "ffmpeg alone %.3f s\n",
                fetchAlone, curlAlone, remuxAlone, ffmpegAlone);
    std::printf("peak memory: job process %ld KiB (%ld KiB before), children %ld KiB\n", oursPeak,
                before, childrenPeakKiB());
    return 0;
}
