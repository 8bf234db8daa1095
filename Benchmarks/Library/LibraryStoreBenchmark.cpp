// Loads and saves a library of 10,000 entries in a scratch folder and
// reports, measured in one run beside their references: the time of a
// Library load against a bare simdjson parse of the same file (read and
// parsed, nothing decoded) and a bare nlohmann parse; how long one save
// keeps the main thread (the encoding and the write happen on the library's
// queue) and how long the queue takes to finish that write, with a change
// made meanwhile and alone, against writing the same document with a plain
// serializer (nlohmann's dump of the parsed file, written atomically like
// the library writes); and the library's text writer against that dump.
//
//   LibraryStoreBenchmark [entries] [rounds]
#include "Library/Library.h"
#include "Library/LibraryFiles.h"
#include "Platform/Async/Clock.h"
#include "Platform/Json/Json.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <vector>

using namespace orvane;
using Seconds = std::chrono::duration<double>;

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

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
        saveCall.push_back(timed([&] { library->save(); }));
        // A change while the write still holds its snapshot pays for the copy.
        firstChange.push_back(timed([&] {
            library->update(QStringLiteral("v0000000001"), false,
                            [](LibraryEntry& e) { e.position += 1; });
        }));
        library->waitForWrites();
        saveDone.push_back(Seconds(std::chrono::steady_clock::now() - before).count());
        // The same save with nothing else going on.
        saveAlone.push_back(timed([&] {
            library->save();
            library->waitForWrites();
        }));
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
    // The call itself only queues a shared copy; the spread is the scheduler
    // waking the queue's thread.
    std::printf("save() on the main thread %8.3f ms   (fastest %.3f ms)\n", median(saveCall) * 1000,
                *std::min_element(saveCall.begin(), saveCall.end()) * 1000);
    std::printf("first change during write %8.3f ms\n", median(firstChange) * 1000);
    const double plainMs = median(plainWrite) * 1000;
    const double dumpMs = median(dump) * 1000;
    std::printf("save finished on queue    %8.1f ms   (a change made during the write)\n",
                median(saveDone) * 1000);
    std::printf("save alone on queue       %8.1f ms   ratio %.2f to the plain serializer\n",
                median(saveAlone) * 1000, median(saveAlone) * 1000 / plainMs);
    std::printf("plain serializer, written %8.1f ms   (reference)\n", plainMs);
    std::printf("text writer alone         %8.1f ms   ratio %.2f to the dump alone\n",
                median(textWrite) * 1000, median(textWrite) * 1000 / dumpMs);
    std::printf("plain serializer's dump   %8.1f ms   (reference)\n", dumpMs);
    return 0;
}
