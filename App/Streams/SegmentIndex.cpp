#include "Streams/SegmentIndex.h"

#include "Platform/Http/HttpClient.h"
#include "Streams/StreamError.h"

#include <QUrl>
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

// The sidx box that starts at p and ends at end, all of it in data.
SegmentIndex::ParseResult parseSidx(const QByteArray& data, std::int64_t p, std::int64_t end) {
    const char* box = data.constData() + p;
    const std::int64_t size = end - p;
    // A box too small for its own header fields is not an index; the
    // shortest header (version 0) is checked before the version byte is.
    constexpr std::int64_t shortestHeader = 32;
    if (size < shortestHeader)
        return SegmentIndex::ParseResult::none();
    const bool version0 = box[8] == 0;
    const std::int64_t countAt = version0 ? 30 : 38;
    const std::int64_t referencesAt = countAt + 2;
    if (size < referencesAt)
        return SegmentIndex::ParseResult::none();
    const std::uint32_t timescale = read32(box + 16);
    const std::uint64_t firstOffset = version0 ? read32(box + 24) : read64(box + 28);
    const std::uint16_t count = read16(box + countAt);
    if (timescale == 0 || count == 0)
        return SegmentIndex::ParseResult::none();
    // References promised beyond the box are never read.
    if (referencesAt + std::int64_t(count) * 12 > size)
        return SegmentIndex::ParseResult::none();
    // Sizes are 31-bit and there are at most 65535 of them, so the offsets
    // stay far from overflow as long as the first one is sane.
    constexpr std::uint64_t offsetLimit = std::uint64_t(1) << 60;
    if (firstOffset > offsetLimit)
        return SegmentIndex::ParseResult::none();

    SegmentIndex index;
    index.initEnd = p;
    index.segments.reserve(count);
    std::int64_t offset = end + static_cast<std::int64_t>(firstOffset);
    const char* reference = box + referencesAt;
    for (int i = 0; i < count; ++i, reference += 12) {
        const std::int64_t referenced = read32(reference) & 0x7fffffffu;
        const double duration = double(read32(reference + 4)) / double(timescale);
        index.segments.push_back({offset, referenced, duration});
        offset += referenced;
    }
    return SegmentIndex::ParseResult::ok(std::move(index));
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

} // namespace

SegmentIndex::ParseResult SegmentIndex::parse(const QByteArray& data) {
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
            return parseSidx(data, p, end);
        }
        if (type == "moof" || type == "mdat")
            return ParseResult::none();
        p += size;
        if (p + 8 > length)
            return ParseResult::needMore(p + growth);
    }
}

std::int64_t SegmentIndex::averageBps() const {
    if (segments.empty())
        return 0;
    double seconds = 0;
    for (const Segment& segment : segments)
        seconds += segment.duration;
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

SegmentIndex SegmentIndex::load(const QString& url, std::stop_token stop) {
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
        ParseResult result = parse(data);
        switch (result.kind) {
        case ParseResult::Kind::ok:
            return std::move(*result.index);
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
