// The "result" of a reply of the resolver engine, as the engine gateway hands
// it on: decoded as a video (and resolved as far as that goes without the
// engine: metadata, DASH tracks, captions, storyboard, other sites' streams),
// as the comments, match and peek answers, and as the update script's report.
#include "FuzzCheck.h"
#include "Models/Comment.h"
#include "Models/YTInfo.h"
#include "Platform/Json/Json.h"
#include "Resolver/CaptionChoice.h"
#include "Resolver/Confirmation.h"
#include "Resolver/Engine.h"
#include "Resolver/OtherSites.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"
#include "Streams/DASHTrackSelection.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace json = orvane::json;
namespace Resolver = orvane::Resolver;
using orvane::YTFormat;
using orvane::YTInfo;
using orvane::fuzz::require;

namespace {

// Fixed settings, so that a run does not depend on the machine's locale.
Resolver::Languages languages() {
    return Resolver::Languages{
        .preferred = {QStringLiteral("de-DE"), QStringLiteral("en")},
        .displayName = [](const QString& code) -> std::optional<QString> {
            return code.isEmpty() ? std::nullopt : std::optional(code.toUpper());
        },
    };
}

void resolveVideo(const YTInfo& info) {
    const Resolver::Languages settings = languages();
    if (info.extractor_key && *info.extractor_key != QLatin1String("Youtube")) {
        try {
            (void)Resolver::other(info, settings);
        } catch (const orvane::ResolverError&) {
        }
        return;
    }
    const std::vector<YTFormat> formats = info.formats.value_or(std::vector<YTFormat>{});
    for (const bool av1 : {false, true})
        (void)orvane::DASHTrackSelection::tracks(formats, av1);
    for (const YTFormat& format : formats) {
        if (format.url)
            (void)Resolver::expiry(*format.url);
        if (format.manifest_url)
            (void)Resolver::expiry(*format.manifest_url);
    }
    (void)Resolver::recordMeta(info);
    (void)Resolver::captionTracks(info, settings);
    (void)Resolver::translatable(info);
    if (const std::optional<orvane::Storyboard> board = Resolver::storyboard(formats)) {
        require(board->rows > 0 && board->columns > 0, "a storyboard has tiles");
        for (const double seconds : {0.0, 13.0, -3.0, 1e6, 1e300})
            (void)board->tile(seconds);
    }
}

// The envelopes of the engine's other answers, with the keys the requests
// read.
template <class Row>
std::optional<std::vector<Row>> rows(const json::Parsed& value, const char* key) {
    try {
        return json::ObjectReader(value, "$").required<std::vector<Row>>(key);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A video, decoded from the reply's text as resolution does.
    try {
        resolveVideo(json::decode<YTInfo>(reply));
    } catch (const json::DecodeError&) {
    }

    json::Parsed value;
    try {
        value = json::parse(reply);
    } catch (const json::DecodeError&) {
        return 0;
    }
    if (const auto comments = rows<orvane::Comment>(value, "comments"))
        for (const orvane::Comment& comment : *comments)
            for (const orvane::Comment::TimeReference& time : comment.times())
                require(time.position >= 0 && time.position + time.length <= comment.text.size(),
                        "a time reference lies inside its comment");
    (void)rows<Resolver::Match>(value, "matches");
    if (const auto peeks = rows<Resolver::Peek>(value, "videos"))
        for (const Resolver::Peek& peek : *peeks)
            (void)peek.result();
    try {
        (void)json::decode<orvane::Engine::UpdateResult>(value);
    } catch (const json::DecodeError&) {
    }
    return 0;
}
