// A caption track's body as the site serves it: the JSON timed text, WebVTT,
// or the HLS playlist of WebVTT segments that a WebVTT address may answer
// with. The cues found are what the player keeps in its caption cache, so
// they must read back from it.
#include "FuzzCheck.h"
#include "Models/CaptionCue.h"
#include "Platform/Json/Json.h"
#include "Resolver/CaptionCues.h"
#include "Resolver/SegmentedCaptions.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace json = orvane::json;
namespace Resolver = orvane::Resolver;
using orvane::CaptionCue;
using orvane::fuzz::require;

namespace {

void cache(const std::vector<CaptionCue>& cues) {
    for (const CaptionCue& cue : cues)
        require(!cue.text.trimmed().isEmpty(), "a cue has text to show");
    const std::string written = json::serialize(json::encode(cues));
    try {
        (void)json::decode<std::vector<CaptionCue>>(std::string_view(written));
    } catch (const json::DecodeError&) {
        require(false, "cached cues read back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        cache(Resolver::timedTextCues(body));
    } catch (const json::DecodeError&) {
    }

    // WebVTT bodies are decoded with replacement characters, like the
    // fetched track.
    const QString text = QString::fromUtf8(body);
    if (text.startsWith(QLatin1String("#EXTM3U"))) {
        const QUrl base(
            QStringLiteral("https://captions.example/api/timedtext/segments/index.m3u8"));
        const std::vector<Resolver::VTTSegment> segments = Resolver::vttSegments(text, base);
        for (const Resolver::VTTSegment& segment : segments)
            require(segment.url.scheme() == QLatin1String("http") ||
                        segment.url.scheme() == QLatin1String("https"),
                    "only http and https segments are fetched");
    }
    // Every segment of such a playlist is itself parsed as WebVTT.
    cache(Resolver::vttCues(text));
    return 0;
}
