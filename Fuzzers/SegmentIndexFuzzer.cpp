// The first bytes of a DASH representation, as the site serves them: the
// segment index is parsed from them and then turns into the synthesised
// media and master playlists, as the DASH synthesiser does with every index
// it loads.
#include "FuzzCheck.h"
#include "Streams/DASHSynth.h"
#include "Streams/SegmentIndex.h"

#include <QByteArray>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>

using orvane::DASHSynth;
using orvane::DASHTrack;
using orvane::SegmentIndex;
using orvane::fuzz::require;

namespace {

DASHTrack videoTrack() {
    DASHTrack track;
    track.id = QStringLiteral("137");
    track.url = QStringLiteral("https://media.example/video?itag=137");
    track.codecs = QStringLiteral("avc1.640028");
    track.width = 1920;
    track.height = 1080;
    track.fps = 30;
    return track;
}

DASHTrack audioTrack() {
    DASHTrack track;
    track.id = QStringLiteral("140");
    track.url = QStringLiteral("https://media.example/audio?itag=140");
    track.codecs = QStringLiteral("mp4a.40.2");
    track.language = QStringLiteral("en");
    track.isDefault = true;
    track.isAudio = true;
    return track;
}

void checkIndex(const SegmentIndex& index) {
    require(!index.segments.empty(), "a parsed index has segments");
    require(index.initEnd >= 0, "the initialization segment ends inside the file");
    std::int64_t previousEnd = index.initEnd;
    for (const SegmentIndex::Segment& segment : index.segments) {
        require(segment.offset >= previousEnd, "segments follow each other in file order");
        require(segment.size >= 0, "a segment has no negative size");
        require(std::isfinite(segment.duration) && segment.duration >= 0,
                "a segment lasts a finite, non-negative time");
        previousEnd = segment.offset + segment.size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SegmentIndex::ParseResult result = SegmentIndex::parse(bytes);
    switch (result.kind) {
    case SegmentIndex::ParseResult::Kind::none:
        return 0;
    case SegmentIndex::ParseResult::Kind::needMore:
        // The loader asks for this many bytes next; asking for no more than
        // it has would end its retries without an index.
        require(result.needed > bytes.size(), "needMore asks for more bytes than it was given");
        return 0;
    case SegmentIndex::ParseResult::Kind::ok:
        break;
    }
    require(result.index.has_value(), "an ok result carries its index");
    const SegmentIndex& index = *result.index;
    checkIndex(index);

    (void)index.averageBps();
    (void)index.peakBps();
    const DASHTrack video = videoTrack();
    const DASHTrack audio = audioTrack();
    const QString media = DASHSynth::mediaPlaylist(video, index);
    require(media.startsWith(QLatin1String("#EXTM3U")), "a media playlist starts with its tag");
    const std::map<QString, SegmentIndex> indexes{{video.id, index}, {audio.id, index}};
    for (const bool av1 : {false, true})
        (void)DASHSynth::masterPlaylist(QStringLiteral("fuzzvideo01"), {video}, {audio}, indexes,
                                        4'000'000, av1);
    return 0;
}
