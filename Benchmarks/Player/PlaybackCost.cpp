// What playing a video costs beside the mpv command line drawing the same
// file at the same size through its own software GL
// (`mpv --vo=gpu --gpu-sw=yes --gpu-context=x11egl`), in one run:
//  - processor time of the whole process tree over N seconds of a 1080p
//    H.264 clip (default 60), and the resident memory of the tree at the
//    end of them;
//  - video frames lost in those seconds: ours counts the frames the window
//    showed against those the clip holds for the time played, mpv reports
//    its own drop counters;
//  - 20 exact seeks while playing, each from the request to playback
//    restarting;
//  - exec to first frame of a one-hour HLS video: ours opens a loopback page
//    holding it through the real resolver engine, mpv is given the playlist.
//    The engine keeps what it learns of its extractors and the patterns it
//    compiles between starts, as it does for a user: the rounds share that
//    folder, made by the starts before them; the first start after an
//    engine install, without it, is reported beside.
// Ours is the real player screen (video surface, captions, control bar) on
// libmpv in a window of its own; the drawing is what the display chooses
// (software here, where GL runs on the processor), or forced with --gl to
// see what the GL widget costs.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" PlaybackCost [seconds] [--gl] [--media DIR]
//                                                        [--first-only]
// The media are made with ffmpeg into DIR (kept there for later runs) or
// into a temporary folder.
#include "FakeEngineFolder.h"
#include "FixtureServer.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/MpvPlayer.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/PanelViews.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/VideoArea.h"
#include "PlayerScreen/VideoSurface.h"
#include "PlayerScreen/VideoSurfaceProbe.h"
#include "Resolver/Engine.h"
#include "Shell/ViewEnvironment.h"
#include "StandaloneModelParts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace orvane;

namespace {

constexpr int videoWidth = 1280;
constexpr int videoHeight = 720;
constexpr double clipRate = 30;
constexpr int seekCount = 20;
constexpr int firstFrameRounds = 3;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// ---- the process tree, read from /proc ----

struct TreeSample {
    double cpuSeconds = 0;
    double residentMB = 0;
};

std::optional<std::pair<int, std::vector<QByteArray>>> statFields(int pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // The command name is in parentheses and may hold blanks.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    std::vector<QByteArray> fields;
    for (const QByteArray& field : text.mid(close + 2).split(' '))
        fields.push_back(field);
    if (fields.size() < 20)
        return std::nullopt;
    return std::pair{fields[1].toInt(), std::move(fields)}; // ppid, then the rest
}

std::vector<int> tree(int root) {
    std::map<int, std::vector<int>> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (number)
            if (const auto stat = statFields(pid))
                children[stat->first].push_back(pid);
    }
    std::vector<int> all{root};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (int child : children[all[i]])
            all.push_back(child);
    return all;
}

double residentMB(int pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

TreeSample sampleTree(int root) {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    TreeSample sample;
    for (int pid : tree(root)) {
        const auto stat = statFields(pid);
        if (!stat)
            continue;
        // After the state and ppid: utime, stime, cutime, cstime are the
        // 14th to 17th fields of the line, 11th to 14th after the name.
        const std::vector<QByteArray>& f = stat->second;
        sample.cpuSeconds +=
            (f[11].toDouble() + f[12].toDouble() + f[13].toDouble() + f[14].toDouble()) / tick;
        sample.residentMB += residentMB(pid);
    }
    return sample;
}

// ---- a child that speaks the line protocol ----

struct PlayRun {
    double cpuSeconds = 0;
    double residentMB = 0;
    QString played; // the "played" line's figures
    std::vector<double> seeksMs;
    QSize area; // of the video, from the "area" line
};

bool readLine(QProcess& process, QByteArray& line, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs)
            return false;
        process.waitForReadyRead(100);
    }
    line = process.readLine().trimmed();
    return true;
}

std::optional<PlayRun> runPlay(const QString& program, const QStringList& arguments,
                               double seconds) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(20000))
        return std::nullopt;
    PlayRun run;
    TreeSample start;
    QByteArray line;
    const int budget = static_cast<int>(seconds * 1000) + 120000;
    while (readLine(process, line, budget)) {
        if (line.startsWith("area ")) {
            const QList<QByteArray> size = line.mid(5).split('x');
            run.area = QSize(size.value(0).toInt(), size.value(1).toInt());
        } else if (line == "playing") {
            start = sampleTree(static_cast<int>(process.processId()));
        } else if (line.startsWith("played")) {
            const TreeSample end = sampleTree(static_cast<int>(process.processId()));
            run.cpuSeconds = end.cpuSeconds - start.cpuSeconds;
            run.residentMB = end.residentMB;
            run.played = QString::fromUtf8(line.mid(7));
        } else if (line.startsWith("seek ")) {
            run.seeksMs.push_back(line.mid(5).toDouble());
        } else if (line == "done") {
            break;
        }
    }
    process.waitForFinished(20000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    if (run.played.isEmpty())
        return std::nullopt;
    return run;
}

std::optional<double> runFirstFrame(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray line;
    std::optional<double> seconds;
    while (readLine(process, line, 60000))
        if (line == "frame") {
            seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            break;
        }
    process.kill();
    process.waitForFinished();
    return seconds;
}

// ---- the media ----

bool ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

QStringList testSource(double seconds) {
    return {QStringLiteral("-f"),       QStringLiteral("lavfi"),
            QStringLiteral("-i"),       QStringLiteral("testsrc2=size=1920x1080:rate=30"),
            QStringLiteral("-f"),       QStringLiteral("lavfi"),
            QStringLiteral("-i"),       QStringLiteral("sine=frequency=440:sample_rate=48000"),
            QStringLiteral("-t"),       QString::number(seconds),
            QStringLiteral("-c:v"),     QStringLiteral("libx264"),
            QStringLiteral("-preset"),  QStringLiteral("veryfast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-g"),       QStringLiteral("60"),
            QStringLiteral("-c:a"),     QStringLiteral("aac"),
            QStringLiteral("-b:a"),     QStringLiteral("128k")};
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A 60 s clip, and an hour of HLS: one 6 s segment listed 600 times (hard
// links, so the server serves each as a file of its own), each after a
// discontinuity since its time stamps start again.
bool makeMedia(const QDir& dir, double seconds) {
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    if (!QFile::exists(clip) &&
        !ffmpeg(testSource(seconds + 20) +
                QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), clip}))
        return false;
    dir.mkpath(QStringLiteral("hour"));
    const QString segment = dir.filePath(QStringLiteral("hour/segment.ts"));
    if (!QFile::exists(segment) &&
        !ffmpeg(testSource(6) +
                QStringList{QStringLiteral("-f"), QStringLiteral("mpegts"), segment}))
        return false;
    QByteArray media = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n"
                       "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; i < 600; ++i) {
        const QString name = QStringLiteral("s%1.ts").arg(i, 3, 10, QLatin1Char('0'));
        const QString path = dir.filePath(QStringLiteral("hour/") + name);
        if (!QFile::exists(path) && ::link(QFile::encodeName(segment).constData(),
                                           QFile::encodeName(path).constData()) != 0)
            return false;
        if (i > 0)
            media += "#EXT-X-DISCONTINUITY\n";
        media += "#EXTINF:6.0,\n" + name.toUtf8() + "\n";
    }
    media += "#EXT-X-ENDLIST\n";
    const QByteArray master = "#EXTM3U\n#EXT-X-VERSION:3\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=4000000,RESOLUTION=1920x1080,"
                              "CODECS=\"avc1.640028,mp4a.40.2\"\nmedia.m3u8\n";
    const QByteArray page = "<!DOCTYPE html><html><head><title>An hour of test picture</title>"
                            "</head><body><h1>An hour of test picture</h1>"
                            "<video controls src=\"hour/master.m3u8\"></video></body></html>\n";
    return writeFile(dir.filePath(QStringLiteral("hour/media.m3u8")), media) &&
           writeFile(dir.filePath(QStringLiteral("hour/master.m3u8")), master) &&
           writeFile(dir.filePath(QStringLiteral("hour.html")), page);
}

// The same protocol inside mpv: "playing" at the first playback restart,
// "played" with mpv's drop counters after the seconds, a line per seek,
// "done"; or "frame" at the first restart when asked for the first frame.
const char* mpvScript = R"lua(
local seconds = tonumber(mp.get_opt("bench-seconds") or "60")
local seeks = tonumber(mp.get_opt("bench-seeks") or "20")
local firstOnly = mp.get_opt("bench-first") == "yes"
local started = false
local seekStart = nil
local index = 0
local function say(text) io.stdout:write(text .. "\n"); io.stdout:flush() end
local function nextSeek()
  if index >= seeks then say("done"); mp.command("quit"); return end
  local target = 5 + (index * 7.3) % 50
  index = index + 1
  seekStart = mp.get_time()
  mp.commandv("seek", tostring(target), "absolute+exact")
end
mp.register_event("playback-restart", function()
  if firstOnly then say("frame"); mp.command("quit"); return end
  if not started then
    started = true
    say("playing")
    local from = mp.get_property_number("time-pos", 0)
    mp.add_timeout(seconds, function()
      local played = mp.get_property_number("time-pos", 0) - from
      local lost = mp.get_property_number("frame-drop-count", 0) +
        mp.get_property_number("decoder-frame-drop-count", 0)
      say(string.format("played played=%.2fs shown=%d lost=%d vo-drops=%d decoder-drops=%d",
        played, math.floor(played * 30 + 0.5) - lost, lost,
        mp.get_property_number("frame-drop-count", 0),
        mp.get_property_number("decoder-frame-drop-count", 0)))
      nextSeek()
    end)
  elseif seekStart then
    say(string.format("seek %.3f", (mp.get_time() - seekStart) * 1000))
    seekStart = nil
    mp.add_timeout(1, nextSeek)
  end
end)
)lua";

QStringList mpvArguments(const QString& script, QSize area) {
    return {QStringLiteral("--no-config"),
            QStringLiteral("--vo=gpu"),
            QStringLiteral("--gpu-sw=yes"),
            QStringLiteral("--gpu-context=x11egl"),
            QStringLiteral("--ao=null"),
            QStringLiteral("--really-quiet"),
            QStringLiteral("--no-osc"),
            QStringLiteral("--geometry=%1x%2+0+0").arg(area.width()).arg(area.height()),
            QStringLiteral("--script=") + script};
}

// ---- our side, in a child process ----

// engine: the real resolver engine, else the fixture kit's fake one.
// rendering: the surface's drawing; unset, the display is asked now.
struct OurPlayer {
    OurPlayer(std::optional<VideoSurface::Rendering> rendering,
              std::shared_ptr<Engine> realEngine = nullptr)
        : parts(engineFolder), engine(realEngine ? std::move(realEngine) : parts.engine),
          model(
              parts.library,
              std::make_unique<MpvPlayer>(MpvPlayer::Options{
                  .videoOutput = QStringLiteral("libmpv"), .audioOutput = QStringLiteral("null")}),
              setupFor(parts, *engine)),
          surface(model, rendering ? *rendering : VideoSurface::preferredRendering()),
          env(model, parts.library, parts.clock, parts.defaults) {
        env.videoSurface = &surface;
        env.engine = engine.get();
        PanelViews::install(env);
        screen = new PlayerScreen(env, &window, engine.get());
        window.setCentralArea(screen);
    }

    static PlayerModelSetup setupFor(orvane::testing::StandaloneModelParts& parts, Engine& engine) {
        PlayerModelSetup setup = parts.modelSetup();
        setup.engine = &engine;
        return setup;
    }

    // The window without the side panel, the video area as wide as the
    // wanted video and as high as the bars below it leave; its size is told
    // so that mpv gets the same.
    void show() {
        model.setShowPanel(false);
        window.resize(videoWidth, videoHeight + 110);
        window.move(0, 0);
        window.show();
        const QSize area = screen->videoArea().size();
        say(QStringLiteral("area %1x%2").arg(area.width()).arg(area.height()));
    }

    struct Window : QWidget {
        void setCentralArea(QWidget* area) { area_ = area; }
        void resizeEvent(QResizeEvent*) override {
            if (area_)
                area_->setGeometry(rect());
        }
        QWidget* area_ = nullptr;
    };

    orvane::testing::FakeEngineFolder engineFolder;
    orvane::testing::StandaloneModelParts parts;
    std::shared_ptr<Engine> engine;
    PlayerModel model;
    VideoSurface surface;
    ViewEnvironment env;
    Window window;
    PlayerScreen* screen = nullptr;
};

// The test picture is colourful; what the surface draws before the video
// is black.
bool isLit(const QImage& image) {
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 11)
            if (image.pixelColor(x, y).lightness() > 40)
                return true;
    return false;
}

// Both waits block in the event loop while nothing happens: a wait that
// polled would spend a core of its own, counted as the player's, and take it
// from mpv's threads on the few cores the run has.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QTimer deadline; // wakes the loop when the time is up
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done()) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

int playChild(const QString& file, double seconds, bool forceGL) {
    OurPlayer ours(forceGL ? std::optional(VideoSurface::Rendering::openGL) : std::nullopt);
    VideoMeta meta;
    meta.id = QStringLiteral("bench000001");
    meta.title = QStringLiteral("A minute of test picture");
    meta.channel = QStringLiteral("Benchmarks");
    meta.duration = seconds + 20;
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, ours.parts.clock.now());
    const CaptionTrack english{QStringLiteral("en"), QStringLiteral("English"), false,
                               QStringLiteral("https://captions.invalid/en"), std::nullopt};
    entry.captions = std::vector<CaptionTrack>{english};
    entry.translatable = QStringList{};
    entry.download = DownloadInfo{file, DownloadQuality::compatible, 0, ours.parts.clock.now()};
    ours.parts.library.upsert(entry);
    ours.parts.library.storeCues(
        meta.id, english.id(),
        {{0, seconds + 20, QStringLiteral("A caption over the whole minute,\non two lines")}});
    ours.show();
    waitFor(300); // the window settles before anything is timed

    Player& player = ours.model.player();
    auto opening = ours.model.open(meta.id);
    if (!runUntil([&] { return player.currentItem() && player.itemDuration(); }, 60000)) {
        std::fprintf(stderr, "the clip did not load\n");
        return 1;
    }
    ours.model.selectCaptionTrack(english);
    if (!ours.model.isPlaying())
        ours.model.togglePlay();
    int frames = 0;
    QObject::connect(&ours.surface, &VideoSurface::frameDrawn, [&] { ++frames; });
    QObject::connect(&player, &Player::ticked, [&](double) {
        if (ours.surface.rendering() == VideoSurface::Rendering::openGL)
            ++frames;
    });
    if (!runUntil([&] { return frames > 0 && player.isPlaying(); }, 60000)) {
        std::fprintf(stderr, "no frame was drawn\n");
        return 1;
    }
    const VideoSurface::FrameCounts before = ours.surface.frameCounts();
    const double startPosition = player.currentTime();
    say(QStringLiteral("playing"));
    waitFor(static_cast<int>(seconds * 1000));
    const VideoSurface::FrameCounts after = ours.surface.frameCounts();
    const double played = player.currentTime() - startPosition;
    const int shown = after.shown - before.shown;
    const bool software = ours.surface.rendering() == VideoSurface::Rendering::software;
    say(QStringLiteral("played played=%1s shown=%2 lost=%3 replaced=%4 rendering=%5")
            .arg(played, 0, 'f', 2)
            .arg(shown)
            .arg(std::max(0, static_cast<int>(played * clipRate + 0.5) - shown))
            .arg(after.replaced - before.replaced)
            .arg(software ? QStringLiteral("software") : QStringLiteral("openGL")));

    for (int i = 0; i < seekCount; ++i) {
        const double target = 5 + std::fmod(i * 7.3, 50);
        std::optional<double> ms;
        QElapsedTimer timer;
        // Asked from the event loop, as a click or a remote command is.
        QTimer::singleShot(0, [&] {
            timer.start();
            player.seek(target, true,
                        [&](bool) { ms = static_cast<double>(timer.nsecsElapsed()) / 1e6; });
        });
        if (!runUntil([&] { return ms.has_value(); }, 20000)) {
            std::fprintf(stderr, "a seek did not end\n");
            return 1;
        }
        say(QStringLiteral("seek %1").arg(*ms, 0, 'f', 3));
        waitFor(1000);
    }
    say(QStringLiteral("done"));
    std::quick_exit(0);
}

// What the engine keeps in its overlay folder between starts.
const QStringList engineLearning{QStringLiteral("extractor-index.json"),
                                 QStringLiteral("pattern-cache.json")};

bool engineLearnt(const QString& overlay) {
    return std::all_of(engineLearning.cbegin(), engineLearning.cend(), [&](const QString& name) {
        return QFile::exists(overlay + QLatin1Char('/') + name);
    });
}

// prime: after the frame, waits for the engine to store the first of what
// it learns that the overlay folder lacks, so that the timed starts find it.
int firstFrameChild(const QString& page, const QString& overlay, bool prime, bool forceGL,
                    const QElapsedTimer& sinceMain) {
    // Where the time goes, on the error stream; the parent times the whole.
    const auto stage = [&](const char* name) {
        std::fprintf(stderr, "  first frame: %-28s %6lld ms after main\n", name,
                     static_cast<long long>(sinceMain.elapsed()));
    };
    stage("application made");
    // The real resolver engine from the bundle, as the application starts it.
    QTemporaryDir scratch;
    Engine::Setup setup;
    setup.candidates = {QStringLiteral(ORVANE_BUNDLE_ENGINE)};
    setup.overlayDir = overlay.isEmpty() ? scratch.filePath(QStringLiteral("overlay")) : overlay;
    setup.home = scratch.path();
    setup.temporary = scratch.path();
    QString missingAtStart;
    for (const QString& name : engineLearning)
        if (missingAtStart.isEmpty() && !QFile::exists(setup.overlayDir + QLatin1Char('/') + name))
            missingAtStart = name;
    const std::shared_ptr<Engine> engine = Engine::create(setup);
    if (!engine->isAvailable()) {
        std::fprintf(stderr, "no engine in %s (build the bundle first)\n", ORVANE_BUNDLE_ENGINE);
        return 1;
    }
    engine->start();
    // As the application starts: with the drawing its last start learnt
    // (software on this display), the driver asked only after the frame.
    OurPlayer ours(forceGL ? VideoSurface::Rendering::openGL : VideoSurface::Rendering::software,
                   engine);
    ours.show();
    stage("window shown");
    QObject::connect(&ours.model, &PlayerModel::videoChanged, [&] { stage("video known"); });
    QObject::connect(&ours.model, &PlayerModel::statusChanged, [&] { stage("status changed"); });
    // The first frame of the video itself: a lit picture once the item is
    // there (the surface draws black before), or through GL the first tick
    // of the playing item.
    bool frame = false;
    Player& player = ours.model.player();
    QObject::connect(&ours.surface, &VideoSurface::frameDrawn, [&] {
        if (player.currentItem() && isLit(ours.surface.lastFrame()))
            frame = true;
    });
    QObject::connect(&player, &Player::ticked, [&](double) {
        if (ours.surface.rendering() == VideoSurface::Rendering::openGL && player.isPlaying())
            frame = true;
    });
    auto opening = ours.model.open(page);
    stage("open asked");
    if (!runUntil([&] { return frame || ours.model.error(); }, 60000) || !frame) {
        std::fprintf(stderr, "the page did not play: %s\n",
                     qPrintable(ours.model.error().value_or(QStringLiteral("timed out"))));
        return 1;
    }
    say(QStringLiteral("frame"));
    stage("first frame");
    if (prime) {
        const QString file = setup.overlayDir + QLatin1Char('/') + missingAtStart;
        if (!missingAtStart.isEmpty() && !runUntil([&] { return QFile::exists(file); }, 90000)) {
            std::fprintf(stderr, "the engine stored no %s\n", qPrintable(missingAtStart));
            return 1;
        }
        std::quick_exit(0);
    }
    QElapsedTimer probing;
    probing.start();
    const VideoSurfaceProbe::Answer answer = VideoSurfaceProbe::probe();
    std::fprintf(stderr,
                 "  the GL probe the application makes after its first frame: %lld ms (%s)\n",
                 static_cast<long long>(probing.elapsed()), qPrintable(answer.name));
    std::quick_exit(0);
}

} // namespace

int main(int argc, char* argv[]) {
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const bool forceGL = arguments.contains(QStringLiteral("--gl"));
    if (arguments.value(0) == QLatin1String("--play-child")) {
        QApplication app(argc, argv);
        return playChild(arguments.value(1), arguments.value(2).toDouble(), forceGL);
    }
    if (arguments.value(0) == QLatin1String("--first-child")) {
        QElapsedTimer sinceMain;
        sinceMain.start();
        QApplication app(argc, argv);
        return firstFrameChild(arguments.value(1), arguments.value(2),
                               arguments.contains(QStringLiteral("--prime")), forceGL, sinceMain);
    }

    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run under X: xvfb-run -a -s \"-screen 0 1920x1080x24\" %s\n",
                     argv[0]);
        return 1;
    }
    double seconds = 60;
    QString mediaFolder;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--media"))
            mediaFolder = arguments.value(++i);
        else if (!arguments[i].startsWith(QLatin1String("--")))
            seconds = arguments[i].toDouble();
    }
    QTemporaryDir scratch;
    const QDir media(mediaFolder.isEmpty() ? scratch.path() : mediaFolder);
    QDir().mkpath(media.path());
    std::printf("making the media in %s ...\n", qPrintable(media.path()));
    std::fflush(stdout);
    if (!makeMedia(media, seconds)) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }
    const QString script = scratch.filePath(QStringLiteral("bench.lua"));
    writeFile(script, mpvScript);
    fixtures::FixtureServer server(media.path().toStdString());
    const QString self = QCoreApplication::applicationFilePath();
    const QString clip = media.filePath(QStringLiteral("clip.mp4"));
    const QString gl = forceGL ? QStringLiteral("--gl") : QString();

    const auto ratio = [](double a, double b) {
        return b > 0 ? a / b : 0.0;
    };
    const QString page = QString::fromStdString(server.url("/hour.html"));
    const QString playlist = QString::fromStdString(server.url("/hour/master.m3u8"));
    const QString overlay = scratch.filePath(QStringLiteral("engine-overlay"));
    const auto ourFirstFrame = [&](const QString& overlayDir) {
        QStringList first{QStringLiteral("--first-child"), page, overlayDir};
        if (forceGL)
            first << gl;
        return runFirstFrame(self, first);
    };
    // Starts that the rounds do not count leave what the engine learns in
    // the shared overlay folder: the first its index, the next its patterns.
    const auto primeEngine = [&] {
        for (int start = 0; start < 2 && !engineLearnt(overlay); ++start) {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(self, {QStringLiteral("--first-child"), page, overlay,
                                 QStringLiteral("--prime")});
            process.waitForFinished(120000);
        }
        if (!engineLearnt(overlay))
            std::fprintf(stderr, "the engine stored not all it learns: the rounds start without it\n");
    };
    struct FirstFrames {
        double ours = 0;
        double theirs = 0;
        double oursUnindexed = 0; // the first start after an engine install
    };
    // Exec to first frame, ours and mpv's taking turns.
    const auto firstFrames = [&](QSize area) {
        primeEngine();
        std::vector<double> ourFirst, theirFirst, unindexed;
        for (int i = 0; i < firstFrameRounds; ++i) {
            if (const auto seconds = ourFirstFrame(overlay))
                ourFirst.push_back(*seconds);
            if (const auto seconds = runFirstFrame(
                    QStringLiteral("mpv"),
                    mpvArguments(script, area) +
                        QStringList{QStringLiteral("--script-opts=bench-first=yes"), playlist}))
                theirFirst.push_back(*seconds);
            const QTemporaryDir fresh;
            if (const auto seconds = ourFirstFrame(fresh.path()))
                unindexed.push_back(*seconds);
        }
        return FirstFrames{median(ourFirst), median(theirFirst), median(unindexed)};
    };
    const auto printFirst = [&](const FirstFrames& first) {
        std::printf("%-44s %9.2fs %9.2fs %6.2fx <= 1.5x\n",
                    "exec to first frame, 1-hour HLS (median)", first.ours, first.theirs,
                    ratio(first.ours, first.theirs));
        std::printf("%-44s %9.2fs %9.2fs %6.2fx\n", "  the first start after an engine install",
                    first.oursUnindexed, first.theirs, ratio(first.oursUnindexed, first.theirs));
    };
    if (arguments.contains(QStringLiteral("--first-only"))) {
        printFirst(firstFrames(QSize(videoWidth, videoHeight)));
        return 0;
    }

    std::printf("playing %.0f s of 1080p H.264 in a window %d wide ...\n", seconds, videoWidth);
    std::fflush(stdout);
    QStringList ourArguments{QStringLiteral("--play-child"), clip, QString::number(seconds)};
    if (forceGL)
        ourArguments << gl;
    const std::optional<PlayRun> ours = runPlay(self, ourArguments, seconds);
    if (!ours) {
        std::fprintf(stderr, "ours did not finish its run\n");
        return 1;
    }
    const QSize area = ours->area.isEmpty() ? QSize(videoWidth, videoHeight) : ours->area;
    const std::optional<PlayRun> theirs = runPlay(
        QStringLiteral("mpv"),
        mpvArguments(script, area) +
            QStringList{QStringLiteral("--script-opts=bench-seconds=%1").arg(seconds), clip},
        seconds);
    if (!theirs) {
        std::fprintf(stderr, "mpv did not finish its run\n");
        return 1;
    }
    const FirstFrames first = firstFrames(area);

    const double ourSeek = median(ours->seeksMs), theirSeek = median(theirs->seeksMs);
    std::printf("\nvideo area %dx%d\n%-44s %10s %10s %7s %s\n", area.width(), area.height(),
                "figure", "ours", "mpv", "ratio", "goal");
    std::printf("%-44s %9.1fs %9.1fs %6.2fx <= 1.2x\n", "processor time of the tree",
                ours->cpuSeconds, theirs->cpuSeconds, ratio(ours->cpuSeconds, theirs->cpuSeconds));
    std::printf("%-44s %8.0fMB %8.0fMB %6.2fx <= 1.3x\n", "resident memory of the tree",
                ours->residentMB, theirs->residentMB, ratio(ours->residentMB, theirs->residentMB));
    std::printf("%-44s %8.1fms %8.1fms %6.2fx <= 1.2x\n", "seek to playback restart, median of 20",
                ourSeek, theirSeek, ratio(ourSeek, theirSeek));
    printFirst(first);
    std::printf("frames: ours %s\n        mpv  %s\n", qPrintable(ours->played),
                qPrintable(theirs->played));
    // Where frames were lost, less was drawn: the cost of a shown frame
    // compares the two without that.
    const auto shownOf = [](const QString& played) {
        for (const QString& field : played.split(QLatin1Char(' ')))
            if (field.startsWith(QLatin1String("shown=")))
                return field.mid(6).toDouble();
        return 0.0;
    };
    const double ourPerFrame = ours->cpuSeconds * 1000 / std::max(1.0, shownOf(ours->played));
    const double theirPerFrame = theirs->cpuSeconds * 1000 / std::max(1.0, shownOf(theirs->played));
    std::printf("%-44s %8.1fms %8.1fms %6.2fx\n", "processor time per shown frame", ourPerFrame,
                theirPerFrame, ratio(ourPerFrame, theirPerFrame));
    std::printf("seeks (ms): ours");
    for (double ms : ours->seeksMs)
        std::printf(" %.0f", ms);
    std::printf("\n            mpv ");
    for (double ms : theirs->seeksMs)
        std::printf(" %.0f", ms);
    std::printf("\n");
    return 0;
}
