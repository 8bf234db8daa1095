/*
 * Picks one video stream and at most one audio stream from what a video offers. DASH tracks and
 * HLS variants pass through the same two steps: compatibleCandidates narrows the list when a
 * compatible download is asked for, then tallest takes one. The sound is found by a falling series
 * of searches, each run only when the one before found nothing. For streams the job reads itself,
 * directInputs fetches the playlist if there is one and turns the choice into remote inputs. The
 * candidate lists hold pointers into the caller's or the parser's vectors, which must stay
 * unchanged until the result has been copied.
 */
#include "Downloads/StreamChoice.h"

#include "Platform/Http/HttpClient.h"
#include "Resolver/ResolverError.h"
#include "Streams/HLSRewriter.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>

namespace orvane {
namespace {

using Variant = HLSRewriter::Variant;

bool isH264(const QString& codecs) {
    return Variant::listsH264(codecs);
}

bool isDolbyVision(const QString& codecs) {
    return Variant::listsCodec(codecs, QLatin1String("dvh1")) ||
           Variant::listsCodec(codecs, QLatin1String("dvhe"));
}

// A codec list that names Dolby Vision as well as hvc1 or hev1 counts as Dolby Vision here, not as
// plain HEVC.
bool isPlainHEVC(const QString& codecs) {
    return !isDolbyVision(codecs) && (Variant::listsCodec(codecs, QLatin1String("hvc1")) ||
                                      Variant::listsCodec(codecs, QLatin1String("hev1")));
}

// What a compatible download may take: the items that fit (H.264 where the
// stream offers it); without any, every item, except that Dolby Vision goes
// when plain HEVC is there too: its profile 5 shows wrong colours where
// Dolby Vision is not supported.
template <class Item, class Codecs, class Fits>
std::vector<const Item*> compatibleCandidates(const std::vector<const Item*>& items, Codecs codecs,
                                              Fits fits) {
    // With avc1 at 1080 and hvc1 at 2160 only the avc1 item is left, so the fitting codec wins
    // over the greater height.
    std::vector<const Item*> fitting;
    std::copy_if(items.cbegin(), items.cend(), std::back_inserter(fitting),
                 [&](const Item* item) { return fits(*item); });
    if (!fitting.empty())
        return fitting;
    // Without plain HEVC, Dolby Vision items stay in: dropping them could leave nothing to choose
    // from.
    if (std::none_of(items.cbegin(), items.cend(),
                     [&](const Item* item) { return isPlainHEVC(codecs(*item)); }))
        return items;
    // Only Dolby Vision is dropped; other codecs stay beside the plain HEVC. The result holds at
    // least the HEVC item found above, so it is never empty.
    std::vector<const Item*> plain;
    std::copy_if(items.cbegin(), items.cend(), std::back_inserter(plain),
                 [&](const Item* item) { return !isDolbyVision(codecs(*item)); });
    return plain;
}

// The tallest, then the richest; the earlier one on a full tie.
template <class Item, class Height, class Rate>
const Item* tallest(const std::vector<const Item*>& items, Height height, Rate rate) {
    const Item* best = nullptr;
    for (const Item* item : items) {
        // Strict comparisons keep the earlier item on a tie. An empty list gives null, which the
        // callers turn into noPlayableStream.
        if (!best || height(*item) > height(*best) ||
            (height(*item) == height(*best) && rate(*item) > rate(*best)))
            best = item;
    }
    return best;
}

// A missing text becomes the empty string, so callers must test for empty before a prefix search:
// every string starts with the empty one.
QString lowered(const std::optional<QString>& text) {
    return text.value_or(QString()).toLower();
}

// A web address with a host, or none.
std::optional<QUrl> webURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !Http::isWebScheme(url) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::map<std::string, std::string> headerFields(const StreamRef& stream) {
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : stream.headers.value_or(std::map<QString, QString>{}))
        fields.insert_or_assign(name.toStdString(), value.toStdString());
    return fields;
}

} // namespace

StreamChoice::DASHChoice StreamChoice::chooseDASH(const std::vector<DASHTrack>& tracks,
                                                  Quality quality,
                                                  const std::optional<QString>& language) {
    // Pointers into tracks, kept in the listed order, which decides ties and the last audio
    // fallback.
    std::vector<const DASHTrack*> video;
    std::vector<const DASHTrack*> audio;
    for (const DASHTrack& track : tracks)
        (track.isAudio ? audio : video).push_back(&track);

    const auto codecsOf = [](const DASHTrack& track) {
        return track.codecs;
    };
    const std::vector<const DASHTrack*> candidates =
        quality == Quality::compatible
            ? compatibleCandidates(video, codecsOf,
                                   [](const DASHTrack& track) { return isH264(track.codecs); })
            : video;
    // A track without a height counts as 0 and so loses to any track with a positive one.
    const DASHTrack* chosen = tallest(
        candidates, [](const DASHTrack& track) { return track.height.value_or(0); },
        [](const DASHTrack& track) { return track.bitrate; });
    if (!chosen)
        throw ResolverError::noPlayableStream();

    const QString wanted = lowered(language);
    const auto first = [&audio](auto predicate) -> const DASHTrack* {
        const auto it = std::find_if(audio.cbegin(), audio.cend(),
                                     [&](const DASHTrack* track) { return predicate(*track); });
        return it == audio.cend() ? nullptr : *it;
    };
    const DASHTrack* sound =
        first([](const DASHTrack& track) { return lowered(track.name).contains("original"); });
    // The prefix match works one way: a wanted "en" finds a track marked "en-US", but a wanted
    // "en-US" does not find one marked "en".
    if (!sound && !wanted.isEmpty())
        sound = first(
            [&](const DASHTrack& track) { return lowered(track.language).startsWith(wanted); });
    if (!sound)
        sound = first([](const DASHTrack& track) { return track.isDefault; });
    if (!sound && !audio.empty())
        sound = audio.front();
    // Both tracks are copied out, so the result does not depend on the caller's vector. No audio
    // track at all is not an error.
    return {*chosen, sound ? std::optional(*sound) : std::nullopt};
}

StreamChoice::Pick StreamChoice::choose(const QString& playlist, const QUrl& base, Quality quality,
                                        const std::optional<QString>& language) {
    // Both lists must outlive the pointers taken from them below. The base is there for addresses
    // the playlist gives relative to itself.
    const std::vector<Variant> variants = HLSRewriter::variants(playlist, base);
    const std::vector<Variant> renditions = HLSRewriter::audioRenditions(playlist, base);

    std::vector<const Variant*> all;
    for (const Variant& variant : variants)
        all.push_back(&variant);
    const std::vector<const Variant*> candidates =
        quality == Quality::compatible
            ? compatibleCandidates(
                  all, [](const Variant& variant) { return variant.codecs(); },
                  [](const Variant& variant) {
                      // Codec and height are one test, so H.264 at 1440 lines does not fit. When
                      // no variant passes, compatibleCandidates falls back to the wider list,
                      // where this limit no longer applies.
                      return isH264(variant.codecs()) && variant.height() <= 1080;
                  })
            : all;
    // Among equal heights a compatible download keeps to standard range:
    // PQ and HLG pictures look washed out where high dynamic range is not
    // understood. The best quality takes the richest of them.
    const Variant* chosen = tallest(
        candidates, [](const Variant& variant) { return variant.height(); },
        [quality](const Variant& variant) {
            // Pairs compare their first part first: for a compatible download a standard range
            // variant at 4000 kbps beats a high range one at 9000 kbps of the same height. For the
            // best quality the first part is false throughout, so the bandwidth decides.
            return std::pair{quality == Quality::compatible && variant.isSDR(),
                             variant.bandwidth()};
        });
    if (!chosen)
        throw ResolverError::noPlayableStream();
    const std::optional<QUrl> video = webURL(chosen->uri);
    if (!video)
        throw ResolverError::noPlayableStream();

    // Only the renditions of the variant's own AUDIO group are its sound; a
    // variant without one carries its sound itself.
    const std::optional<QString> group = Variant::attr(chosen->tag, QStringLiteral("AUDIO"));
    // The test for a group comes first because two missing attributes would compare equal, and a
    // rendition without GROUP-ID would then join a variant without AUDIO.
    std::vector<const Variant*> grouped;
    for (const Variant& rendition : renditions)
        if (group && Variant::attr(rendition.tag, QStringLiteral("GROUP-ID")) == group)
            grouped.push_back(&rendition);

    // Starts as a variant with its own sound; this is the final answer when no rendition belongs
    // to it.
    Pick pick{*video, std::nullopt, chosen->label(), QStringLiteral("muxed")};
    if (grouped.empty())
        return pick;
    const QString wanted = lowered(language);
    const auto first = [&grouped](auto predicate) -> const Variant* {
        const auto it =
            std::find_if(grouped.cbegin(), grouped.cend(),
                         [&](const Variant* rendition) { return predicate(*rendition); });
        return it == grouped.cend() ? nullptr : *it;
    };
    // Searches the whole tag, not just NAME, so the word counts in any attribute.
    const Variant* sound = first(
        [](const Variant& rendition) { return rendition.tag.toLower().contains("original"); });
    if (!sound && !wanted.isEmpty())
        sound = first([&](const Variant& rendition) {
            return lowered(Variant::attr(rendition.tag, QStringLiteral("LANGUAGE")))
                .startsWith(wanted);
        });
    if (!sound)
        sound =
            first([](const Variant& rendition) { return rendition.tag.contains("DEFAULT=YES"); });
    if (!sound)
        sound = grouped.front();
    // A rendition without URI is the sound the variant carries: chosen like
    // the others, it is downloaded with the video.
    pick.audio = sound->uri.isEmpty() ? std::nullopt : webURL(sound->uri);
    pick.audioLabel =
        Variant::attr(sound->tag, QStringLiteral("NAME")).value_or(QStringLiteral("muxed"));
    return pick;
}

// The parameters are taken by value because they must live in the coroutine across the wait for
// the playlist; a reference could dangle by then.
QCoro::Task<std::vector<trelix::Input>>
StreamChoice::directInputs(StreamRef stream, Quality quality, std::optional<QString> language,
                           std::optional<trelix::TimeRange> range) {
    const std::optional<QUrl> url = webURL(stream.url);
    if (!url)
        throw ResolverError::noPlayableStream();
    const std::map<std::string, std::string> headers = headerFields(stream);
    // Every input gets the same range and headers, so video and audio are cut alike.
    const auto input = [&](const QUrl& address) {
        return trelix::Input::remote(address.toString(QUrl::FullyEncoded).toStdString(), range,
                                     std::nullopt, {}, headers);
    };
    if (!stream.isHLS)
        co_return std::vector{input(*url)};

    HttpRequest request;
    request.url = *url;
    request.timeout = std::chrono::seconds(60);
    for (const auto& [name, value] : headers)
        request.headers.emplace_back(QByteArray::fromStdString(name),
                                     QByteArray::fromStdString(value));
    const HttpResponse response = co_await Http::fetchAsync(std::move(request));
    const QString text = QString::fromUtf8(response.body);
    // Only a master playlist lists variants with this tag. Any other text leaves nothing to
    // choose, and the job is given the stream's own address.
    if (!text.contains(QLatin1String("#EXT-X-STREAM-INF")))
        co_return std::vector{input(*url)};
    const Pick pick = choose(text, *url, quality, language);
    // Video first, sound second: RemuxSteps::streamCopy takes the pictures from the first input
    // and the sound from the second.
    std::vector<trelix::Input> inputs{input(pick.video)};
    if (pick.audio)
        inputs.push_back(input(*pick.audio));
    co_return inputs;
}

// Counts from the start of the file, so the header before the first segment is included. Without
// segments only that header, up to initEnd, is left to fetch.
std::int64_t StreamChoice::bytes(const SegmentIndex& index, std::optional<double> upTo) {
    if (index.segments.empty())
        return index.initEnd;
    // One past the segment's last byte, which is also the number of bytes from the start: offset
    // 1000 and size 500 give 1500.
    const auto end = [](const SegmentIndex::Segment& segment) {
        return segment.offset + segment.size;
    };
    if (upTo) {
        double sum = 0;
        for (const SegmentIndex::Segment& segment : index.segments) {
            sum += segment.duration;
            // Whole segments only. With segments of 5 s and upTo 12 the sum must reach 14, so the
            // third segment (15 s) is the last one fetched. A track shorter than that falls
            // through to its full length.
            if (sum >= *upTo + 2)
                return end(segment);
        }
    }
    return end(index.segments.back());
}

bool StreamChoice::isFileName(const QString& trackID) {
    if (trackID.isEmpty())
        return false;
    // Explicit ASCII ranges, since Unicode letter tests would let in other alphabets. A slash or
    // backslash is refused, so an id adds no folder to a path built from it.
    return std::all_of(trackID.cbegin(), trackID.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
               u == u'.' || u == u'_' || u == u'~' || u == u'-';
    });
}

} // namespace orvane
