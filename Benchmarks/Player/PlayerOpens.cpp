// Measures how long the window's thread is held while the player model opens
// video after video through libmpv, and how soon a desktop media command
// reaches the player while a video plays against while it is paused.
//
// The window's thread draws every frame, at once and without waiting for the
// frame's display time, as the GL video surface does, so that it is mpv's
// render thread as in the application (mpv's software renderer stands in for
// GL, which a benchmark without a window does not have). 100 stored streams
// (a 60 s 640×360 H.264 file made with ffmpeg, served on 127.0.0.1) are
// opened one after the other, each until it plays. Every piece of work the window's thread does (each event it
// delivers) is timed: its longest stretch is the longest of them, given
// apart for drawing frames and for everything else (the model, the player,
// mpv's events); and a 2 ms timer shows how long the thread's loop went
// without coming round. Then an MPRIS client on a thread of its own calls
// SetPosition on a private session bus, 20 times while playing and 20 times
// paused, timing each call to its reply (the reply leaves once the model
// handed the seek to the player).
// Usage: PlayerOpens [opens]    (goal: longest stretch ≤ 50 ms)
#include "FixtureServer.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/MpvLibrary.h"
#include "Player/MpvPlayer.h"
#include "Player/MpvRenderContext.h"
#include "Player/NowPlaying.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace orvane;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double longest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Runs the event loop until done holds; false after timeoutMs.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Times each event the window's thread delivers, outside any other: the
// thread's stretches of work. Frames drawn are counted apart.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    struct Stretches {
        double longestDraw = 0;  // ms
        double longestOther = 0; // ms
        QString longestOtherWas; // the receiver's class and the event's type
        double drawing = 0;      // ms in all
        int over50 = 0;
    };

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) +
                             QStringLiteral(" event ") + QString::number(int(event->type()));
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        --depth_;
        record(receiver == drawer, static_cast<double>(timer.nsecsElapsed()) / 1e6, what);
        return handled;
    }
    // Work of the thread outside any event (the benchmark's own calls into
    // the model, as a menu command or a key would make them).
    template <class Work> void timed(const QString& what, Work work) {
        QElapsedTimer timer;
        timer.start();
        work();
        record(false, static_cast<double>(timer.nsecsElapsed()) / 1e6, what);
    }
    Stretches take() { return std::exchange(stretches, {}); }

    const QObject* drawer = nullptr;
    Stretches stretches;

private:
    void record(bool drawing, double ms, const QString& what) {
        if (drawing) {
            stretches.longestDraw = std::max(stretches.longestDraw, ms);
            stretches.drawing += ms;
        } else if (ms > stretches.longestOther) {
            stretches.longestOther = ms;
            stretches.longestOtherWas = what;
        }
        if (ms > 50)
            ++stretches.over50;
    }

    int depth_ = 0;
};

// How long the window's thread went without coming back to its event loop:
// a timer that should run every 2 ms, and the gaps between its runs.
class StretchMonitor {
public:
    StretchMonitor() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double gap = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            clock_.restart();
            longest_ = std::max(longest_, gap - 2);
            if (gap - 2 > 50)
                ++over50_;
        });
    }
    void start() {
        longest_ = 0;
        over50_ = 0;
        clock_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longestMs() const { return longest_; }
    int over50() const { return over50_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
    int over50_ = 0;
};

// Draws each frame mpv offers on the window's thread, as the GL surface does.
class FrameDrawer {
public:
    explicit FrameDrawer(MpvPlayer& player) : context_(player.createSoftwareRenderContext()) {
        context_->setUpdateCallback([this] {
            if (!posted_.exchange(true))
                QMetaObject::invokeMethod(
                    &receiver_, [this] { draw(); }, Qt::QueuedConnection);
        });
    }
    ~FrameDrawer() { context_->setUpdateCallback(nullptr); }
    int frames() const { return frames_; }
    const QObject* receiver() const { return &receiver_; }

private:
    void draw() {
        posted_ = false;
        if (context_->frameWaiting()) {
            context_->renderImage(QSize(640, 360), MpvRenderContext::Pacing::drawAtOnce);
            context_->reportSwap();
            ++frames_;
        }
    }

    QObject receiver_;
    std::unique_ptr<MpvRenderContext> context_;
    std::atomic<bool> posted_{false};
    int frames_ = 0;
};

// SetPosition calls from a desktop client on a connection and thread of its
// own; milliseconds from each call to its reply.
std::vector<double> setPositions(const QString& track, int calls) {
    std::vector<double> times;
    QThread* client = QThread::create([&] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("benchmark-client"));
        for (int i = 0; i < calls; ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromLatin1(MprisService::serviceName),
                QString::fromLatin1(MprisService::objectPath),
                QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("SetPosition"));
            const qlonglong seconds = 5 + (i * 7) % 40;
            call.setArguments({QVariant::fromValue(QDBusObjectPath(track)), seconds * 1000000});
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
            if (reply.type() != QDBusMessage::ReplyMessage)
                std::fprintf(stderr, "SetPosition: %s\n", qPrintable(reply.errorMessage()));
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            QThread::msleep(150); // the seek lands and playback goes on
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("benchmark-client"));
    });
    client->start();
    runUntil([&] { return client->isFinished(); }, 120000);
    client->wait();
    delete client;
    return times;
}

} // namespace

int main(int argc, char* argv[]) {
    // A session bus of its own, so that the media commands never reach the
    // desktop's players (and work where there is no desktop).
    if (!std::getenv("ORVANE_PRIVATE_BUS")) {
        ::setenv("ORVANE_PRIVATE_BUS", "1", 1);
        std::vector<char*> command{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            command.push_back(argv[i]);
        command.push_back(nullptr);
        ::execvp(command[0], command.data());
        std::perror("dbus-run-session");
        return 127;
    }
    TimedApplication app(argc, argv);
    const int opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    QTemporaryDir scratch;
    const QString video = scratch.filePath(QStringLiteral("video.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=640x360:rate=30:duration=60"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=60"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("60"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
                  QStringLiteral("+faststart"), video});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the video\n");
        return 1;
    }
    fixtures::FixtureServer server(scratch.path().toStdString());

    Engine::Setup setup;
    setup.candidates = {QStringLiteral(ORVANE_BUNDLE_ENGINE)};
    setup.overlayDir = scratch.filePath(QStringLiteral("overlay"));
    setup.home = scratch.path();
    setup.temporary = scratch.path();
    const auto engine = Engine::create(setup); // stored streams: never asked
    Defaults defaults(scratch.filePath(QStringLiteral("defaults.json")));
    Library library(scratch.filePath(QStringLiteral("Orvane")), Clock::system());
    std::vector<QString> keys;
    for (int i = 0; i < opens; ++i) {
        const QString key = QStringLiteral("open.%1").arg(i, 3, 10, QLatin1Char('0'));
        VideoMeta meta;
        meta.id = key;
        meta.title = QStringLiteral("Video ") + key;
        meta.duration = 60;
        LibraryEntry entry = LibraryEntry::create(key, meta, Date::now());
        entry.captions = std::vector<CaptionTrack>{};
        entry.translatable = QStringList{};
        entry.position = (i % 3 == 0) ? 40 : 0; // every third one resumes
        StreamRef stream;
        stream.url = QString::fromStdString(server.url("/video.mp4?n=" + std::to_string(i)));
        stream.expires = Date::now().addingSeconds(3600);
        stream.direct = true;
        entry.stream = stream;
        library.upsert(entry);
        keys.push_back(key);
    }

    // The application loads libmpv on a worker while the first video is
    // asked for; here it is loaded before the measurement begins.
    auto loading = QtConcurrent::run([] { MpvLibrary::load(); });
    runUntil([&] { return loading.isFinished(); });

    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("libmpv"), .audioOutput = QStringLiteral("null")});
    MpvPlayer& mpv = *player;
    PlayerModelSetup modelSetup;
    modelSetup.defaults = &defaults;
    modelSetup.engine = engine.get();
    modelSetup.skipSegments = [](QString) -> QCoro::Task<std::vector<SkipSegment>> {
        co_return std::vector<SkipSegment>{};
    };
    PlayerModel model(library, std::move(player), std::move(modelSetup));
    NowPlaying nowPlaying(model);
    if (!nowPlaying.service().isRegistered()) {
        std::fprintf(stderr, "the media-control service is not on the bus\n");
        return 1;
    }

    std::vector<double> toPlaying;
    StretchMonitor monitor;
    monitor.start();
    // The surface's context, asked for when the player page shows.
    std::optional<FrameDrawer> drawer;
    app.timed(QStringLiteral("making mpv and its render context"), [&] { drawer.emplace(mpv); });
    app.drawer = drawer->receiver();
    QElapsedTimer wall;
    wall.start();
    app.take();
    for (int i = 0; i < opens; ++i) {
        std::optional<double> started;
        const auto ticks = QObject::connect(&mpv, &Player::ticked, [&](double seconds) {
            if (!started && mpv.isPlaying())
                started = seconds;
        });
        QElapsedTimer timer;
        timer.start();
        app.timed(QStringLiteral("the model's open"),
                  [&] { model.open(keys[static_cast<std::size_t>(i)]); });
        // Playing, and a little way into it: frames are being drawn.
        const bool played = runUntil([&] {
            return model.error() || (started && mpv.currentTime() > *started + 0.3);
        });
        QObject::disconnect(ticks);
        if (!played || model.error()) {
            std::fprintf(stderr, "open %d failed: %s\n", i,
                         qPrintable(model.error().value_or(QStringLiteral("timed out"))));
            return 1;
        }
        toPlaying.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    monitor.stop();
    const double opensLoop = monitor.longestMs();
    const TimedApplication::Stretches opening = app.take();
    const double opensWall = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    const int frames = drawer->frames();

    const QString track = MprisService::trackPath(*model.entryID());
    app.take();
    const std::vector<double> playing = setPositions(track, 20);
    const TimedApplication::Stretches whilePlaying = app.take();
    model.player().pause();
    runUntil([&] { return !model.isPlaying(); });
    app.take();
    const std::vector<double> paused = setPositions(track, 20);
    const TimedApplication::Stretches whilePaused = app.take();

    std::printf("opens                                   %d (%d frames drawn)\n", opens, frames);
    std::printf("open to playing                  median %8.1f ms  longest %8.1f ms\n",
                median(toPlaying), longest(toPlaying));
    std::printf("window thread, longest stretch   %8.1f ms  (goal <= 50 ms; %d over 50 ms)\n",
                std::max(opening.longestDraw, opening.longestOther), opening.over50);
    std::printf("  drawing a frame                %8.1f ms  (%.0f%% of the time drawing)\n",
                opening.longestDraw, opensWall > 0 ? 100 * opening.drawing / opensWall : 0.0);
    std::printf("  all else (model, player, mpv)  %8.1f ms  (%s)\n", opening.longestOther,
                qPrintable(opening.longestOtherWas));
    std::printf("  longest wait of a 2 ms timer   %8.1f ms\n", opensLoop);
    std::printf("MPRIS SetPosition, playing       median %8.1f ms  longest %8.1f ms  (stretch %.1f ms)\n",
                median(playing), longest(playing),
                std::max(whilePlaying.longestDraw, whilePlaying.longestOther));
    std::printf("MPRIS SetPosition, paused        median %8.1f ms  longest %8.1f ms  (stretch %.1f ms)\n",
                median(paused), longest(paused),
                std::max(whilePaused.longestDraw, whilePaused.longestOther));
    return 0;
}
