// Loads and saves a library of 10,000 entries in a scratch folder and
// reports, measured in one run beside their references: the time of a
// Library load against a bare simdjson parse of the same file (read and
// parsed, nothing decoded) and a bare nlohmann parse; how long a change and
// its save keep the main thread (the encoding and the write happen on the
// library's queue); how long a fold of the journal into the whole file
// takes on the queue, against writing the same document with a plain
// serializer (nlohmann's dump of the parsed file, written atomically like
// the library writes); and the library's text writer against that dump.
// Then the store under load: bursts of 1,000 changes (positions, and
// metadata), each saved, with the main thread's processor time for the
// whole burst and its writes and the peak memory beside the library's
// resident size; and the bytes written per hour of playback (a position
// saved every 5 s, 200 hours on a virtual clock).
//
//   LibraryStoreBenchmark [entries] [rounds] [hours of playback]
#include "Library/Library.h"
#include "BenchmarkTiming.h"
#include "ProcessStatus.h"
#include "Library/LibraryFiles.h"
#include "Platform/Async/Clock.h"
#include "Platform/Json/Json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <vector>

using namespace orvane;
using Seconds = std::chrono::duration<double>;

using orvane::benchmarks::statusKiB;

namespace {

// An entry as a well-used library holds it: chapters, captions, a stream
// with DASH tracks and headers, bookmarks, some finished and downloaded.
LibraryEntry sampleEntry(int i) {
    const QString id = QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0'));
    VideoMeta meta;
    meta.id = id;
    meta.title = QStringLiteral("A fairly ordinary video title number %1 with some words").arg(i);
    meta.channel = QStringLiteral("Channel %1").arg(i % 300);
    meta.duration = 300 + i % 3000;
    meta.thumbnail = QStringLiteral("https://i.example/vi/%1/hqdefault.jpg").arg(id);
    meta.description = QString(400, QLatin1Char('d'));
    meta.language = QStringLiteral("en");
    for (int c = 0; c < 6; ++c)
        meta.chapters.push_back(Chapter{.start_time = c * 60.0,
                                        .end_time = c * 60.0 + 60,
                                        .title = QStringLiteral("Chapter %1").arg(c)});
    meta.channelURL = QStringLiteral("https://www.youtube.com/@channel%1").arg(i % 300);

    LibraryEntry entry = LibraryEntry::create(id, meta, Date::fromReferenceSeconds(700000000 + i));
    entry.position = i % 500;
    entry.finished = i % 4 == 0;
    entry.added = Date::fromReferenceSeconds(690000000 + i);
    entry.bookmarks = {Bookmark::create(12.5, QStringLiteral("a note"))};
    std::vector<DASHTrack> tracks;
    for (int t = 0; t < 3; ++t)
        tracks.push_back(DASHTrack{
            .id = QString::number(137 + t),
            .url = QStringLiteral("https://media.example/%1/%2?expire=1&sig=abcdef").arg(id).arg(t),
            .codecs = QStringLiteral("avc1.640028"),
            .bitrate = 2500000 + t,
            .width = 1920,
            .height = 1080,
            .fps = 30.0,
            .language = std::nullopt,
            .name = std::nullopt,
            .isDefault = false,
            .isAudio = false,
            .availableAt = std::nullopt,
            .duration = 212.0});
    entry.stream = StreamRef{.url = QStringLiteral("orvane-dash://%1/master.m3u8").arg(id),
                             .expires = Date::fromReferenceSeconds(710000000),
                             .isHLS = true,
                             .dash = tracks,
                             .direct = std::nullopt,
                             .headers = std::nullopt,
                             .needsPrivateHeaders = std::nullopt};
    entry.captions = std::vector<CaptionTrack>{
        CaptionTrack{.lang = QStringLiteral("en"),
                     .name = QStringLiteral("English"),
                     .isAuto = true,
                     .url = QStringLiteral("https://www.youtube.com/api/timedtext?v=%1").arg(id),
                     .format = std::nullopt}};
    if (i % 10 == 0)
        entry.download =
            DownloadInfo{.path = QStringLiteral("/home/user/Videos/Orvane/%1.mp4").arg(id),
                         .quality = DownloadQuality::compatible,
                         .bytes = 123456789,
                         .date = Date::fromReferenceSeconds(705000000 + i)};
    return entry;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Starts a new peak of resident memory from now on.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Bytes the process has handed to write calls so far.
qint64 bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

// The window's thread during a burst: the changes, then the event loop
// handing them to the queue as writes end, until all are written. Waiting
// for the disk is not its time: processor time of the thread only.
double burstSeconds(Library& library, const std::function<void(int)>& change) {
    const double start = orvane::benchmarks::threadSeconds();
    for (int i = 0; i < 1000; ++i)
        change(i);
    QCoreApplication::processEvents();
    library.waitForWrites();
    return orvane::benchmarks::threadSeconds() - start;
}

void bursts(const QString& folder, VirtualClock& clock, int count) {
    // What the rounds above freed goes back first, so that the library's
    // own share of the resident memory shows.
    malloc_trim(0);
    const long before = statusKiB("VmRSS");
    auto library = std::make_unique<Library>(folder, clock);
    malloc_trim(0);
    const long loaded = statusKiB("VmRSS");
    const long libraryKiB = std::max(1L, loaded - before);
    const auto idAt = [count](int i) {
        return QStringLiteral("v%1").arg((i * 7919) % count, 10, 10, QLatin1Char('0'));
    };
    resetPeak();
    const double positions = burstSeconds(*library, [&](int i) {
        library->update(idAt(i), true, [i](LibraryEntry& e) { e.position = 1000 + i; });
    });
    const long positionsPeak = statusKiB("VmHWM");
    resetPeak();
    const double metadata = burstSeconds(*library, [&](int i) {
        library->update(idAt(i + 3), true, [](LibraryEntry& e) { e.meta.duration += 1; });
    });
    const long metadataPeak = statusKiB("VmHWM");
    std::printf("\nlibrary of %d entries: resident %.1f MB (the library %.1f MB)\n", count,
                loaded / 1024.0, libraryKiB / 1024.0);
    std::printf("burst of 1,000 position saves: main thread %6.1f ms, peak %.1f MB = %.2f x the "
                "library above its start\n",
                positions * 1000, positionsPeak / 1024.0,
                double(positionsPeak - before) / double(libraryKiB));
    std::printf("burst of 1,000 metadata saves: main thread %6.1f ms, peak %.1f MB = %.2f x the "
                "library above its start\n",
                metadata * 1000, metadataPeak / 1024.0,
                double(metadataPeak - before) / double(libraryKiB));
}

// Hours of playback: a position saved every 5 s, a new video every 20
// minutes, each save written before the next as 5 s of real time would let
// it be; long enough for the journal to be folded into the file now and
// then, so that the figure includes the folds.
void playback(const QString& folder, int count, int hours) {
    VirtualClock clock;
    Library library(folder, clock);
    library.waitForWrites();
    const QString libraryFile = folder + QStringLiteral("/library.json");
    const qint64 start = bytesWritten();
    const QDateTime fileBefore = QFileInfo(libraryFile).lastModified();
    int folds = 0;
    QDateTime seen = fileBefore;
    for (int save = 0; save < hours * 720; ++save) {
        clock.advance(std::chrono::seconds(5));
        const QString id =
            QStringLiteral("v%1").arg((save / 240) * 101 % count, 10, 10, QLatin1Char('0'));
        library.update(id, true, [&clock, save](LibraryEntry& e) {
            e.position = (save % 240) * 5.0;
            e.lastWatched = clock.now();
        });
        QCoreApplication::processEvents();
        library.waitForWrites();
        if (save % 720 == 719) {
            const QDateTime modified = QFileInfo(libraryFile).lastModified();
            if (modified != seen)
                ++folds;
            seen = modified;
        }
    }
    library.waitForWrites();
    const double perHour = double(bytesWritten() - start) / hours;
    std::printf("playback at %d entries: %.2f MB written per hour (%d hours, %d folds of the "
                "journal, journal now %.1f kB)\n",
                count, perHour / 1e6, hours, folds,
                QFileInfo(folder + QStringLiteral("/library.journal")).size() / 1e3);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const int hours = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder\n");
        return 1;
    }
    const QString folder = scratch.path() + QStringLiteral("/Orvane");
    VirtualClock clock;

    {
        Library library(folder, clock);
        Library::Entries entries;
        entries.reserve(count);
        for (int i = 0; i < count; ++i) {
            LibraryEntry entry = sampleEntry(i);
            entries.insert(entry.id, std::move(entry));
        }
        library.setEntries(std::move(entries));
        library.save();
        library.waitForWrites();
    }

    QFile file(folder + QStringLiteral("/library.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "library.json was not written\n");
        return 1;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The plain serializer's input: the file's own document, parsed once.
    const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end());
    const QString plainFile = scratch.path() + QStringLiteral("/plain.json");

    std::vector<double> bareSimd, bare, load, saveCall, saveDone, firstChange, saveAlone, textWrite,
        dump, plainWrite;
    for (int round = 0; round < rounds; ++round) {
        bareSimd.push_back(timed([&] {
            QFile in(folder + QStringLiteral("/library.json"));
            in.open(QIODevice::ReadOnly);
            const QByteArray text = in.readAll();
            simdjson::dom::parser parser;
            simdjson::dom::array array;
            if (parser.parse(text.constData(), static_cast<std::size_t>(text.size())).get(array) !=
                    simdjson::SUCCESS ||
                array.size() != static_cast<std::size_t>(count))
                std::abort();
        }));
        bare.push_back(timed([&] {
            QFile in(folder + QStringLiteral("/library.json"));
            in.open(QIODevice::ReadOnly);
            const QByteArray text = in.readAll();
            const auto parsed = nlohmann::json::parse(text.begin(), text.end());
            if (parsed.size() != static_cast<std::size_t>(count))
                std::abort();
        }));

        std::unique_ptr<Library> library;
        load.push_back(timed([&] { library = std::make_unique<Library>(folder, clock); }));
        if (library->entries().size() != count)
            std::abort();

        const auto before = std::chrono::steady_clock::now();
        saveCall.push_back(timed([&] {
            library->update(QStringLiteral("v0000000002"), true,
                            [](LibraryEntry& e) { e.position += 1; });
        }));
        // A change while that write is under way: no copy of the table.
        firstChange.push_back(timed([&] {
            library->update(QStringLiteral("v0000000001"), true,
                            [](LibraryEntry& e) { e.position += 1; });
        }));
        library->waitForWrites();
        saveDone.push_back(Seconds(std::chrono::steady_clock::now() - before).count());
        // The whole file rewritten: the fold of the journal at release.
        saveAlone.push_back(timed([&] { library.reset(); }));
        library = std::make_unique<Library>(folder, clock);
        // The library's text writer alone, beside the plain serializer's dump.
        textWrite.push_back(timed([&] {
            json::TextWriter out;
            out.beginArray();
            for (const LibraryEntry& entry : library->entries())
                json::writeValue<LibraryEntry, json::Codec<LibraryEntry>>(out, entry);
            out.endArray();
            if (out.text().size() < static_cast<std::size_t>(bytes.size()) / 2)
                std::abort();
        }));

        std::string plain;
        dump.push_back(timed([&] { plain = document.dump(); }));
        plainWrite.push_back(timed([&] {
            const std::string text = document.dump();
            if (!LibraryFiles::writeAtomically(plainFile,
                                               QByteArrayView(text.data(), qsizetype(text.size()))))
                std::abort();
        }));
    }

    const double bareSimdMs = median(bareSimd) * 1000;
    const double bareMs = median(bare) * 1000;
    const double loadMs = median(load) * 1000;
    std::printf("library of %d entries, %.1f MB, median of %d rounds\n", count, bytes.size() / 1e6,
                rounds);
    std::printf("bare simdjson parse       %8.1f ms   (reference)\n", bareSimdMs);
    std::printf("bare nlohmann parse       %8.1f ms\n", bareMs);
    std::printf("Library load              %8.1f ms   ratio %.2f to simdjson\n", loadMs,
                loadMs / bareSimdMs);
    // The call only notes the entry as it was; the write is handed over
    // by the event loop.
    std::printf("change + save(), main     %8.3f ms   (fastest %.3f ms)\n", median(saveCall) * 1000,
                *std::min_element(saveCall.begin(), saveCall.end()) * 1000);
    std::printf("change during the write   %8.3f ms\n", median(firstChange) * 1000);
    const double plainMs = median(plainWrite) * 1000;
    const double dumpMs = median(dump) * 1000;
    std::printf("both changes on disk      %8.1f ms   (journal lines)\n",
                median(saveDone) * 1000);
    std::printf("fold into the whole file  %8.1f ms   ratio %.2f to the plain serializer\n",
                median(saveAlone) * 1000, median(saveAlone) * 1000 / plainMs);
    std::printf("plain serializer, written %8.1f ms   (reference)\n", plainMs);
    std::printf("text writer alone         %8.1f ms   ratio %.2f to the dump alone\n",
                median(textWrite) * 1000, median(textWrite) * 1000 / dumpMs);
    std::printf("plain serializer's dump   %8.1f ms   (reference)\n", dumpMs);

    bursts(folder, clock, count);
    playback(folder, count, hours);
    return 0;
}
