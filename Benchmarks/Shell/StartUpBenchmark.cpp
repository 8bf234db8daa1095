// Measures how soon the built bundle is shown and how much memory it keeps:
// from the start of the process to its MPRIS name on a private session bus
// (taken in the start-up sequence, when the main window is first shown),
// for an empty library and for one of 10,000 videos, each beside a bare Qt
// window that registers a bus name the same way (StartUpBareWindow). After a
// settling time it reads the resident memory of the process, and of the
// process with its children (the resolver engine, the transcoding service).
// It also tells the processor time the window's thread had spent when the
// name appeared: the part of the start that the window's own work costs.
// Every run gets a throwaway HOME and XDG folders.
//
//   StartUpBenchmark [runs] [settle-seconds]
// Under X (xvfb-run -a) the windows are real ones; without DISPLAY they are
// offscreen.
#include "Library/Library.h"
#include "Platform/Async/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <signal.h>
#include <vector>

using namespace orvane;

namespace {

constexpr int libraryVideos = 10000;

// An entry as a library of watched and saved videos mostly holds it: a short
// description, no chapters, some with a stream kept and some finished.
LibraryEntry sampleEntry(int i) {
    const QString id = QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0'));
    VideoMeta meta;
    meta.id = id;
    meta.title = QStringLiteral("An ordinary video title number %1").arg(i);
    meta.channel = QStringLiteral("Channel %1").arg(i % 300);
    meta.duration = 300 + i % 3000;
    meta.thumbnail = QStringLiteral("https://i.example/vi/%1/hqdefault.jpg").arg(id);
    meta.description = QString(160, QLatin1Char('d'));
    meta.language = QStringLiteral("en");
    meta.channelURL = QStringLiteral("https://www.youtube.com/@channel%1").arg(i % 300);
    LibraryEntry entry = LibraryEntry::create(id, meta, Date::fromReferenceSeconds(700000000 + i));
    entry.position = i % 500;
    entry.finished = i % 4 == 0;
    entry.added = Date::fromReferenceSeconds(690000000 + i);
    if (i % 3 == 0)
        entry.unstarted = true;
    if (i % 5 == 0)
        entry.stream = StreamRef{.url = QStringLiteral("https://media.example/%1.m3u8").arg(id),
                                 .expires = Date::fromReferenceSeconds(710000000),
                                 .isHLS = true,
                                 .dash = std::nullopt,
                                 .direct = std::nullopt,
                                 .headers = std::nullopt,
                                 .needsPrivateHeaders = std::nullopt};
    return entry;
}

// The library file of the large case, made once with the application's own
// store and copied into each run's data folder.
QByteArray largeLibrary(const QString& scratch) {
    const QString folder = scratch + QStringLiteral("/Orvane");
    VirtualClock clock;
    {
        Library library(folder, clock);
        Library::Entries entries;
        for (int i = 0; i < libraryVideos; ++i) {
            LibraryEntry entry = sampleEntry(i);
            entries.insert(entry.id, std::move(entry));
        }
        library.setEntries(std::move(entries));
        library.save();
        library.waitForWrites();
    }
    QFile file(folder + QStringLiteral("/library.json"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Resident memory of a process in KiB, from /proc; none once it is gone.
std::optional<long> residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return std::nullopt;
}

// The process and all its descendants.
std::vector<qint64> familyOf(qint64 root) {
    std::multimap<qint64, qint64> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid …": the name may hold blanks and brackets.
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toLongLong(), pid);
    }
    std::vector<qint64> family{root};
    for (std::size_t i = 0; i < family.size(); ++i) {
        const auto [first, last] = children.equal_range(family[i]);
        for (auto it = first; it != last; ++it)
            family.push_back(it->second);
    }
    return family;
}

// The processor time a thread has spent, in seconds, from the scheduler's
// own count; none when the system does not keep it.
std::optional<double> threadProcessorSeconds(qint64 pid, qint64 tid) {
    QFile stat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const double nanoseconds = stat.readAll().split(' ').front().toDouble(&ok);
    return ok ? std::optional(nanoseconds / 1e9) : std::nullopt;
}

struct Run {
    double shownSeconds = -1;
    double windowThreadSeconds = -1; // processor time of the window's thread when shown
    long appKiB = 0;
    long familyKiB = 0;
};

struct Case {
    const char* name;
    QString program;
    QString busName;
    bool largeLibrary = false;
    const char* reference;
    QStringList arguments = {};
};

class Bench {
public:
    Bench(QString busAddress, QByteArray library, int settleSeconds)
        : busAddress_(std::move(busAddress)), library_(std::move(library)),
          settleSeconds_(settleSeconds),
          bus_(QDBusConnection::connectToBus(busAddress_, QStringLiteral("benchmark"))) {}

    bool connected() const { return bus_.isConnected(); }

    Run run(const Case& c) {
        Run result;
        QTemporaryDir home;
        const QString data = home.path() + QStringLiteral("/data");
        QDir().mkpath(data + QStringLiteral("/Orvane"));
        if (c.largeLibrary) {
            QFile file(data + QStringLiteral("/Orvane/library.json"));
            file.open(QIODevice::WriteOnly);
            file.write(library_);
        }
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           home.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        if (!environment.contains(QStringLiteral("DISPLAY")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        bool shown = false;
        QDBusServiceWatcher watcher(c.busName, bus_, QDBusServiceWatcher::WatchForRegistration);
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered,
                         [&shown](const QString&) { shown = true; });

        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(c.program, c.arguments);
        while (!shown && clock.elapsed() < 60000 && process.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (shown) {
            result.shownSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            // The window's thread is the process's first, whose id is the pid.
            result.windowThreadSeconds =
                threadProcessorSeconds(process.processId(), process.processId()).value_or(-1);
        }

        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleSeconds_ * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 pid = process.processId();
        if (pid <= 0) {
            // Ended before it could be measured: pid 0 would name every
            // process of this session below.
            std::fprintf(stderr, "%s ended early\n", c.name);
            return result;
        }
        const std::vector<qint64> family = familyOf(pid);
        result.appKiB = residentKiB(pid).value_or(0);
        for (const qint64 member : family)
            result.familyKiB += residentKiB(member).value_or(0);

        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        // Children the application left (it stops its engine on quit).
        for (const qint64 member : family)
            if (member != pid && residentKiB(member))
                ::kill(static_cast<pid_t>(member), SIGKILL);
        return result;
    }

private:
    QString busAddress_;
    QByteArray library_;
    int settleSeconds_;
    QDBusConnection bus_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int settleSeconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 4;
    const QString here = QCoreApplication::applicationDirPath();
    const QString bundle = QStringLiteral(ORVANE_BUNDLE_BIN "/orvane");
    const QString bare = here + QStringLiteral("/StartUpBareWindow");

    QTemporaryDir scratch;
    QProcess daemon;
    daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForReadyRead(10000)) {
        std::fprintf(stderr, "no session bus daemon\n");
        return 1;
    }
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    const QByteArray library = largeLibrary(scratch.path());
    Bench bench(address, library, settleSeconds);
    if (!bench.connected()) {
        std::fprintf(stderr, "cannot reach the private bus\n");
        return 1;
    }

    const std::vector<Case> cases = {
        {"bare Qt 6.4 window", bare, QStringLiteral("org.mpris.MediaPlayer2.barewindow"), false,
         "0.08 s; 30 MB"},
        // The application's window is made for OpenGL from the start (its
        // video surface draws through it); this is what that alone costs.
        {"bare window, OpenGL", bare, QStringLiteral("org.mpris.MediaPlayer2.barewindow"), false,
         "-", {QStringLiteral("--opengl")}},
        {"Orvane, empty library", bundle, QStringLiteral("org.mpris.MediaPlayer2.orvane"), false,
         "0.31-0.35 s, goal <= 0.25 s; 111 MB; 156 MB"},
        {"Orvane, 10,000 videos", bundle, QStringLiteral("org.mpris.MediaPlayer2.orvane"), true,
         "0.67-0.70 s, goal <= 0.35 s; 153 MB, goal <= 120 MB; 198 MB"},
    };
    std::printf("%d runs each, memory %d s after shown; library.json of %d videos: %.1f MB\n", runs,
                settleSeconds, libraryVideos, library.size() / 1e6);
    std::printf("%-24s %-26s %-22s %-18s %s\n", "case", "time to shown (s)",
                "window thread cpu (ms)", "resident MB", "reference");
    for (const Case& c : cases) {
        std::vector<Run> results;
        for (int i = 0; i < runs; ++i)
            results.push_back(bench.run(c));
        QString times, processor, memory;
        for (const Run& r : results) {
            times += QString::asprintf("%.3f ", r.shownSeconds);
            processor += QString::asprintf("%.0f ", r.windowThreadSeconds * 1000);
        }
        const Run& last = results.back();
        memory = c.program == bare ? QString::asprintf("%.0f", last.appKiB / 1024.0)
                                   : QString::asprintf("%.0f; %.0f", last.appKiB / 1024.0,
                                                       last.familyKiB / 1024.0);
        std::printf("%-24s %-26s %-22s %-18s %s\n", c.name, qPrintable(times),
                    qPrintable(processor), qPrintable(memory), c.reference);
    }
    daemon.terminate();
    daemon.waitForFinished(5000);
    return 0;
}
