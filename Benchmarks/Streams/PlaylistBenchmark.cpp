// Measures the stream adapters' text work: parsing a segment index of
// 10,000 references, the master and media playlists of a 3-hour video, and
// rewriting a master playlist of 20 variants.
// Usage: PlaylistBenchmark [rounds]
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"
#include "Streams/SegmentIndex.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orvane;

namespace {

// Writes value into exactly bytes bytes, most significant first, by filling from the back and
// shifting eight bits each time. Higher bits that don't fit are dropped and unused leading bytes
// stay zero: bigEndian(1200, 4) gives 00 00 04 B0.
std::string bigEndian(std::uint64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
    return out;
}

// ftyp, moov, then a version-1 sidx of count references.
QByteArray representationStart(int count) {
    std::string sidx;
    sidx += '\1';
    // After the version byte come flags, reference id, timescale, earliest time, first offset, a
    // reserved field and the count. The count has only 16 bits, so count must stay at or below
    // 65535 to match the references that follow.
    sidx += bigEndian(0, 3) + bigEndian(1, 4) + bigEndian(90000, 4) + bigEndian(0, 8) +
            bigEndian(0, 8) + bigEndian(0, 2) + bigEndian(static_cast<std::uint64_t>(count), 2);
    // Each reference takes 12 bytes. Sizes vary from 400000 to 599999, which keeps the top bit
    // clear, the mark of a media reference, and 450450 ticks at timescale 90000 are 5.005 seconds.
    for (int i = 0; i < count; ++i)
        sidx += bigEndian(400000 + (i * 7919) % 200000, 4) + bigEndian(450450, 4) +
                bigEndian(0x90000000u, 4);
    // Every box length includes its own 8-byte header: 24 is 8 + 16 and 1200 is 8 + 1192. The sidx
    // box therefore begins at byte 1224.
    std::string file = bigEndian(24, 4) + "ftyp" + std::string(16, '\0');
    file += bigEndian(1200, 4) + "moov" + std::string(1192, '\0');
    file += bigEndian(sidx.size() + 8, 4) + "sidx" + sidx;
    return QByteArray(file.data(), static_cast<qsizetype>(file.size()));
}

// An index of a 3-hour representation in 5-second segments.
SegmentIndex threeHours(std::int64_t bytesPerSecond) {
    SegmentIndex index;
    index.initEnd = 1224;
    // Media starts after a gap of 26000 bytes. An index like the one above with 2160 references
    // would need 40 + 12 * 2160 = 25960.
    std::int64_t offset = index.initEnd + 26000;
    for (int i = 0; i < 3 * 3600 / 5; ++i) {
        // The sizes differ from segment to segment but are the same on every run. At 20000 bytes
        // per second the first three are 100000, 107919 and 105838. bytesPerSecond must be at
        // least 2, or the remainder would divide by zero.
        const std::int64_t size = bytesPerSecond * 5 + (i * 7919) % (bytesPerSecond / 2);
        index.segments.push_back({offset, size, 5.005});
        offset += size;
    }
    return index;
}

// Keeps the fastest round, the one least disturbed by other work on the machine. run leaves its
// result in a variable of the caller, which holds the last round's output afterwards.
template <class F> double bestMicroseconds(int rounds, F&& run) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e3);
    }
    return best;
}

} // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    const QByteArray start = representationStart(10000);
    std::size_t segments = 0;
    const double parse = bestMicroseconds(rounds, [&] {
        const auto result = SegmentIndex::parse(start);
        segments = result.index ? result.index->segments.size() : 0;
    });
    // A parse that gave up early would look fast, so its time counts only if all the references
    // came out.
    if (segments != 10000) {
        std::fprintf(stderr, "parse failed\n");
        return 1;
    }

    // 8 video tracks (H.264 and AV1 at 144 to 1080 lines) and 4 audio tracks.
    std::vector<DASHTrack> video;
    std::vector<DASHTrack> audio;
    std::map<QString, SegmentIndex> indexes;
    const int heights[] = {144, 240, 360, 480, 720, 1080};
    for (int i = 0; i < 8; ++i) {
        DASHTrack t;
        t.id = QString::number(130 + i);
        // The id is joined with + because arg() would take the %2 in video%2Fmp4 for a place
        // marker.
        t.url =
            QStringLiteral("https://rr3---sn-example.googlevideo.com/"
                           "videoplayback?expire=1700000000&ei=abc&ip=1.2.3.4"
                           "&id=o-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&itag=") +
            t.id +
            QStringLiteral("&source=youtube&requiressl=yes&mime=video%2Fmp4&dur=10800.000&lmt=1");
        t.codecs = i < 6 ? QStringLiteral("avc1.64001f") : QStringLiteral("av01.0.08M.08");
        // Tracks 6 and 7 wrap round to 144 and 240 lines.
        t.height = heights[i % 6];
        t.width = *t.height * 16 / 9;
        t.fps = 29.97;
        video.push_back(t);
        // The rate grows with the square of the step, from 20000 to 720000 bytes per second. Ids
        // must differ across video and audio, since emplace keeps the first entry of a key.
        indexes.emplace(t.id, threeHours(20000 * (i % 6 + 1) * (i % 6 + 1)));
    }
    for (int i = 0; i < 4; ++i) {
        DASHTrack t;
        t.id = QString::number(140 + i);
        t.url = video[0].url + QStringLiteral("&audio=") + t.id;
        t.codecs = QStringLiteral("mp4a.40.2");
        // The list has one language per audio track, so a longer loop needs a longer list.
        t.language = QStringList{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                 QStringLiteral("es")}[i];
        t.isDefault = i == 0;
        t.isAudio = true;
        audio.push_back(t);
        indexes.emplace(t.id, threeHours(16000));
    }
    QString masterText;
    const double master = bestMicroseconds(rounds, [&] {
        masterText = DASHSynth::masterPlaylist(QStringLiteral("dQw4w9WgXcQ"), video, audio, indexes,
                                               3000000, true)
                         .text;
    });
    QString mediaText;
    // Track 4 is the 720-line one, at 500000 bytes per second.
    const double media = bestMicroseconds(
        rounds, [&] { mediaText = DASHSynth::mediaPlaylist(video[4], indexes.at(video[4].id)); });

    // The audio entries have relative addresses, which only base can complete, while the variants
    // below have absolute ones.
    QString hls = QStringLiteral("#EXTM3U\n#EXT-X-INDEPENDENT-SEGMENTS\n");
    for (int i = 0; i < 4; ++i)
        hls +=
            QStringLiteral(
                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a%1\",NAME=\"x\",URI=\"audio/%1/index.m3u8\"\n")
                .arg(i);
    const char* codecs[] = {"avc1.64001f", "vp09.00.40.08", "av01.0.08M.08", "hvc1.1.6.L120.90"};
    // Four codecs against six heights give twelve different pairs before they repeat.
    for (int i = 0; i < 20; ++i)
        hls += QStringLiteral(
                   "#EXT-X-STREAM-INF:BANDWIDTH=%1,AVERAGE-BANDWIDTH=%2,CODECS=\"%3,mp4a.40.2\","
                   "RESOLUTION=%4x%5,FRAME-RATE=30,AUDIO=\"a0\"\n"
                   "https://manifest.example/api/manifest/hls_playlist/expire/1700000000/itag/%6/"
                   "index.m3u8\n")
                   .arg(200000 * (i + 1))
                   .arg(180000 * (i + 1))
                   .arg(QLatin1String(codecs[i % 4]))
                   .arg(heights[i % 6] * 16 / 9)
                   .arg(heights[i % 6])
                   .arg(i);
    const QUrl base(QStringLiteral(
        "https://manifest.example/api/manifest/hls_variant/expire/1700000000/file/index.m3u8"));
    QString rewritten;
    const double rewrite = bestMicroseconds(
        rounds, [&] { rewritten = HLSRewriter::rewrite(hls, base, 3000000, false).text; });

    // The byte counts are taken here, so converting to UTF-8 is not part of any measured time.
    std::printf("best of %d rounds\n", rounds);
    std::printf("sidx parse, 10000 references     %9.1f us\n", parse);
    std::printf("master playlist, 3 h, 12 tracks  %9.1f us  (%lld bytes)\n", master,
                static_cast<long long>(masterText.toUtf8().size()));
    std::printf("media playlist, 3 h, %4zu segs   %9.1f us  (%lld bytes)\n",
                indexes.at(video[4].id).segments.size(), media,
                static_cast<long long>(mediaText.toUtf8().size()));
    std::printf("HLS rewrite, 20 variants         %9.1f us  (%lld bytes)\n", rewrite,
                static_cast<long long>(rewritten.toUtf8().size()));
    return 0;
}
