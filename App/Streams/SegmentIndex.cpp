#include "Streams/SegmentIndex.h"

#include "Platform/Http/HttpClient.h"
#include "Streams/StreamError.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace orvane {
namespace {

constexpr std::int64_t growth = 65536;

std::uint32_t read32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
           std::uint32_t(b[3]);
}

std::uint16_t read16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint64_t read64(const char* p) {
    return (std::uint64_t(read32(p)) << 32) | read32(p + 4);
}

// One sidx box as read: its segments and what a box continuing it must match.
struct IndexBox {
    std::int64_t at = 0; // the box's offset in the file
    std::uint32_t referenceID = 0;
    std::uint32_t timescale = 0;
    std::uint64_t earliest = 0;  // presentation time of the first segment, in timescale units
    std::uint64_t following = 0; // earliest + the durations: where a continuing box starts
    std::vector<SegmentIndex::Segment> segments;
    std::int64_t coveredEnd = 0; // just past the last segment's bytes
};

// The sidx box at offset at of the file, whose bytes start at box and run
// for size bytes. None for a box that is no usable index: malformed, or
// hierarchical (a reference of type 1 names another index, not media, and
// reading it as media would give segments that are not there).
std::optional<IndexBox> readIndexBox(const char* box, std::int64_t at, std::int64_t size) {
    // A box too small for its own header fields is not an index; the
    // shortest header (version 0) is checked before the version byte is.
    constexpr std::int64_t shortestHeader = 32;
    if (size < shortestHeader)
        return std::nullopt;
    const bool version0 = box[8] == 0;
    const std::int64_t countAt = version0 ? 30 : 38;
    const std::int64_t referencesAt = countAt + 2;
    if (size < referencesAt)
        return std::nullopt;
    IndexBox read;
    read.at = at;
    read.referenceID = read32(box + 12);
    read.timescale = read32(box + 16);
    read.earliest = version0 ? read32(box + 20) : read64(box + 20);
    const std::uint64_t firstOffset = version0 ? read32(box + 24) : read64(box + 28);
    const std::uint16_t count = read16(box + countAt);
    if (read.timescale == 0 || count == 0)
        return std::nullopt;
    // References promised beyond the box are never read.
    if (referencesAt + std::int64_t(count) * 12 > size)
        return std::nullopt;
    // Sizes are 31-bit and there are at most 65535 of them, so the offsets
    // stay far from overflow as long as the first one and the box's place
    // are sane.
    constexpr std::uint64_t offsetLimit = std::uint64_t(1) << 60;
    if (firstOffset > offsetLimit || std::uint64_t(at) > offsetLimit)
        return std::nullopt;

    read.segments.reserve(count);
    std::int64_t offset = at + size + static_cast<std::int64_t>(firstOffset);
    std::uint64_t units = 0;
    const char* reference = box + referencesAt;
    for (int i = 0; i < count; ++i, reference += 12) {
        if ((read32(reference) & 0x80000000u) != 0)
            return std::nullopt;
        const std::int64_t referenced = read32(reference) & 0x7fffffffu;
        const std::uint32_t duration = read32(reference + 4);
        read.segments.push_back({offset, referenced, double(duration) / double(read.timescale)});
        offset += referenced;
        units += duration;
    }
    read.coveredEnd = offset;
    read.following = read.earliest + units;
    return read;
}

// Whether next carries on where last ended: the same stream, in the same
// time units, from the time last's segments end. ffmpeg's DASH muxer writes
// one such box before every fragment.
bool continues(const IndexBox& last, const IndexBox& next) {
    return next.referenceID == last.referenceID && next.timescale == last.timescale &&
           next.earliest == last.following;
}

// Reads the boxes that continue last from data, which holds the file's bytes
// from offset base on, appending their segments to index. Returns where the
// index may go on beyond data (0: it ends within data); nullopt when a box
// that continues it is no usable index.
std::optional<std::int64_t> followIndex(const QByteArray& data, std::int64_t base,
                                        SegmentIndex& index, IndexBox& last, bool& chained) {
    const std::int64_t length = data.size();
    for (;;) {
        const std::int64_t at = last.coveredEnd;
        if (at < base)
            return 0;
        const std::int64_t p = at - base;
        if (p + 8 > length)
            return at;
        const std::int64_t size = read32(data.constData() + p);
        if (data.mid(p + 4, 4) != "sidx" || size < 8)
            return 0;
        if (p + size > length)
            return at;
        std::optional<IndexBox> next = readIndexBox(data.constData() + p, at, size);
        if (next && !continues(last, *next))
            return 0;
        if (!next)
            return std::nullopt;
        index.segments.insert(index.segments.end(), next->segments.begin(), next->segments.end());
        last = std::move(*next);
        chained = true;
    }
}

// Bits per second as an integer. An index of absurd sizes and durations
// (2 GiB in a fraction of a nanosecond) gives rates beyond the integer's
// range, where a plain conversion is undefined: those stop at its maximum.
std::int64_t saturatedBps(double bitsPerSecond) {
    constexpr double beyondRange = 9223372036854775808.0; // 2^63
    if (!(bitsPerSecond < beyondRange))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bitsPerSecond);
}

bool hasUnsafeCharacters(const QString& url) {
    for (const QChar c : url)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == QLatin1Char('"'))
            return true;
    return false;
}

// The index at the start of data; with ok, last is the last box read.
SegmentIndex::ParseResult readIndex(const QByteArray& data, IndexBox& last) {
    using ParseResult = SegmentIndex::ParseResult;
    const std::int64_t length = data.size();
    if (length < 8)
        return ParseResult::needMore(growth);
    std::int64_t p = 0;
    for (;;) {
        const std::int64_t size = read32(data.constData() + p);
        const QByteArray type = data.mid(p + 4, 4);
        // 0 (to the end of the file) and 1 (a 64-bit size follows) never
        // come before the index in a representation of the site.
        if (size < 8)
            return ParseResult::none();
        if (type == "sidx") {
            const std::int64_t end = p + size;
            if (length < end)
                return ParseResult::needMore(end);
            std::optional<IndexBox> first = readIndexBox(data.constData() + p, p, size);
            if (!first)
                return ParseResult::none();
            last = std::move(*first);
            SegmentIndex index{p, last.segments};
            bool chained = false;
            const std::optional<std::int64_t> continuation =
                followIndex(data, 0, index, last, chained);
            if (!continuation)
                return ParseResult::none();
            ParseResult result = ParseResult::ok(std::move(index));
            result.continuation = *continuation;
            result.chained = chained;
            return result;
        }
        if (type == "moof" || type == "mdat")
            return ParseResult::none();
        p += size;
        if (p + 8 > length)
            return ParseResult::needMore(p + growth);
    }
}

// The duration the site's media addresses declare in their "dur" item.
std::optional<double> declaredDuration(const QString& url) {
    bool ok = false;
    const double seconds = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("dur")).toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}

std::optional<double> positive(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return std::nullopt;
    return seconds;
}

// Room for the box a request for a continuing box starts at: some 300
// references, far more than the one of a box before each fragment.
constexpr std::int64_t continuationBytes = 4096;
// The largest index box: 65535 references of 12 bytes after a 40-byte header.
constexpr std::int64_t largestIndexBox = 40 + 65535 * 12;
// The most one request for continuing boxes asks for.
constexpr std::int64_t largestChainRequest = 4LL * 1024 * 1024;

// The index with the boxes that continue it fetched, when there is a sign
// that some do: it already took more than one box, or it lasts much less
// than the track. Each box before a fragment says where the next one is, so
// the boxes come one after another; a request that starts at a box and
// reaches over the fragments after it takes in their boxes too, and the
// requests reach over twice as many fragments each time, so a chain of a
// thousand boxes of small fragments takes a few dozen round trips. The
// bytes that buys are bounded, and so is the reach of one request; past
// them each request fetches one box alone. Time bounds the whole.
SegmentIndex followed(const QString& url, SegmentIndex index, std::int64_t continuation,
                      bool chained, IndexBox& last, const SegmentIndex::LoadOptions& options) {
    const std::optional<double> declared = declaredDuration(url);
    const std::optional<double> expected = declared ? declared : positive(options.duration);
    const auto incomplete = [&] {
        return expected && index.duration() < 0.9 * *expected;
    };
    const auto started = std::chrono::steady_clock::now();
    std::int64_t spent = 0;
    std::int64_t fragments = 0;            // reached over past the box a request starts at
    std::optional<std::int64_t> largerBox; // the box at continuation needs this many bytes
    while (continuation != 0 && (chained || incomplete())) {
        if (std::chrono::steady_clock::now() - started > options.chainTime)
            throw StreamError::failed(QStringLiteral("DASH segment index too large"));
        // A box with the fragments it indexes and any gap to the next box.
        const std::int64_t stride = std::max<std::int64_t>(last.coveredEnd - last.at, 1);
        std::int64_t asked = largerBox.value_or(continuationBytes);
        if (!largerBox) {
            const std::int64_t reach =
                std::min(fragments, (largestChainRequest - continuationBytes) / stride);
            if (spent + continuationBytes + reach * stride <= options.chainBytes)
                asked = continuationBytes + reach * stride;
        }
        QByteArray bytes;
        try {
            bytes = SegmentIndex::fetchRange(
                url, continuation, continuation + asked - 1,
                {.stop = options.stop, .maxBytes = std::nullopt, .readAtMost = asked});
        } catch (const StreamError& error) {
            // A range from the end of the file on: the index ended with it.
            if (error.kind() == StreamError::Kind::badServerResponse && error.status() == 416)
                break;
            throw;
        }
        spent += bytes.size();
        const std::optional<std::int64_t> next =
            followIndex(bytes, continuation, index, last, chained);
        if (!next)
            throw StreamError::failed(QStringLiteral("No segment index in DASH stream"));
        const bool fileEnded = bytes.size() < asked;
        if (*next != continuation) {
            // A next box at or past where a short answer ended lies past the
            // end of the file.
            if (fileEnded && *next >= continuation + bytes.size())
                break;
            continuation = *next;
            largerBox.reset();
            fragments = std::clamp<std::int64_t>(fragments * 2, 1, largestChainRequest);
            continue;
        }
        // Nothing read: the file ends here, or the box is larger than asked for.
        if (fileEnded || bytes.size() < 8)
            break;
        const std::int64_t boxSize = read32(bytes.constData());
        if (boxSize <= asked || boxSize > largestIndexBox)
            break;
        largerBox = boxSize;
    }
    if (declared && incomplete())
        throw StreamError::failed(QStringLiteral("DASH segment index incomplete"));
    return index;
}

} // namespace

SegmentIndex::ParseResult SegmentIndex::parse(const QByteArray& data) {
    IndexBox last;
    return readIndex(data, last);
}

double SegmentIndex::duration() const {
    double seconds = 0;
    for (const Segment& segment : segments)
        seconds += segment.duration;
    return seconds;
}

std::int64_t SegmentIndex::averageBps() const {
    if (segments.empty())
        return 0;
    const double seconds = duration();
    if (seconds <= 0)
        return 0;
    const Segment& last = segments.back();
    return saturatedBps(double(last.offset + last.size - initEnd) * 8.0 / seconds);
}

std::int64_t SegmentIndex::peakBps() const {
    double peak = 0;
    double bytes = 0;
    double seconds = 0;
    std::size_t oldest = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        bytes += double(segments[i].size);
        seconds += segments[i].duration;
        while (seconds > 10.0 && oldest < i) {
            bytes -= double(segments[oldest].size);
            seconds -= segments[oldest].duration;
            ++oldest;
        }
        if (seconds > 0)
            peak = std::max(peak, bytes * 8.0 / seconds);
    }
    return saturatedBps(peak);
}

QByteArray SegmentIndex::fetchRange(const QString& url, std::int64_t first, std::int64_t last,
                                    const FetchOptions& options) {
    const QString address = url + QStringLiteral("&range=") + QString::number(first) +
                            QLatin1Char('-') + QString::number(last);
    // The address goes into playlists verbatim too: nothing that could end
    // a line or an attribute there.
    const QUrl parsed(address, QUrl::StrictMode);
    if (hasUnsafeCharacters(url) || !parsed.isValid() || !Http::isWebScheme(parsed))
        throw StreamError(StreamError::Kind::badURL,
                          QStringLiteral("Not an http or https media address"));

    HttpRequest request;
    request.url = parsed;
    // Like the platform's default session: no limit on the whole transfer,
    // a minute without data ends it.
    request.timeout = std::chrono::milliseconds(0);
    request.stallTimeout = std::chrono::seconds(60);
    request.stop = options.stop;
    if (options.maxBytes)
        request.maxBodyBytes = *options.maxBytes;
    request.readAtMost = options.readAtMost;
    HttpResponse response;
    try {
        response = Http::fetch(request);
    } catch (const HttpError& error) {
        if (error.kind() == HttpError::Kind::tooLarge && options.maxBytes)
            throw StreamError(StreamError::Kind::cannotParseResponse,
                              QStringLiteral("The server sent more than the %1 bytes asked for")
                                  .arg(*options.maxBytes));
        throw;
    }
    if (response.status != 200)
        throw StreamError::badServerResponse(response.status);
    return std::move(response.body);
}

SegmentIndex SegmentIndex::load(const QString& url, const LoadOptions& options) {
    const std::stop_token& stop = options.stop;
    // Every request starts at byte 0, so the start of a whole file sent by a
    // server that ignores the range serves as well: nothing past the bytes
    // asked for is read, however large the file.
    const auto fetchStart = [&](std::int64_t bytes) {
        return fetchRange(url, 0, bytes - 1,
                          {.stop = stop, .maxBytes = std::nullopt, .readAtMost = bytes});
    };
    std::int64_t requested = firstRequestBytes;
    QByteArray data = fetchStart(requested);
    for (int attempts = 0;;) {
        IndexBox last;
        ParseResult result = readIndex(data, last);
        switch (result.kind) {
        case ParseResult::Kind::ok:
            return followed(url, std::move(*result.index), result.continuation, result.chained,
                            last, options);
        case ParseResult::Kind::needMore:
            // Only a full answer means the file goes on; a shorter one ended.
            if (data.size() < result.needed && data.size() == requested) {
                if (attempts == 2)
                    throw StreamError::failed(QStringLiteral("DASH segment index too large"));
                ++attempts;
                requested = result.needed;
                data = fetchStart(requested);
                continue;
            }
            [[fallthrough]];
        case ParseResult::Kind::none:
            throw StreamError::failed(QStringLiteral("No segment index in DASH stream"));
        }
    }
}

} // namespace orvane
