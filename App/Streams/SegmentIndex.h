// The segment index ("sidx" box) at the start of a DASH representation: the
// byte range and duration of every media segment, read by ranged requests on
// the site's media URL ("&range=first-last" in the query, status 200).
#pragma once

#include "Platform/Async/Clock.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvane {

struct SegmentIndex {
    struct Segment {
        std::int64_t offset = 0; // of the segment's first byte in the file
        std::int64_t size = 0;
        double duration = 0; // seconds
        bool operator==(const Segment&) const = default;
    };

    // The outcome of one parse attempt.
    struct ParseResult;

    struct FetchOptions {
        std::stop_token stop;
        // A longer body fails with cannotParseResponse instead of being held.
        std::optional<std::int64_t> maxBytes;
        // Reading ends after this many bytes and the rest of a longer body
        // is never fetched. A server that ignores the range sends the file
        // from its start, which is still right for a range from byte 0.
        std::optional<std::int64_t> readAtMost;
    };

    // Bytes 0 to initEnd - 1 form the initialization segment; the sidx box
    // starts at initEnd.
    std::int64_t initEnd = 0;
    std::vector<Segment> segments; // in file order; never empty once parsed

    // The seconds the segments last together.
    double duration() const;
    // Bits per second over the whole representation, counted from the sidx box.
    std::int64_t averageBps() const;
    // The highest bits per second over any run of segments of about 10 s.
    std::int64_t peakBps() const;

    bool operator==(const SegmentIndex&) const = default;

    // Reads the index from the first bytes of a representation: the first
    // index box and those that continue it, box after box, as far as the
    // data goes (ffmpeg's DASH muxer writes one box per fragment). An index
    // that names other indexes (a reference of type 1) is none. Pure.
    static ParseResult parse(const QByteArray& data);

    // Bytes first to last (inclusive) of url, which already carries a query.
    // Blocks. Throws StreamError badURL (not http/https, or not a URL) or
    // badServerResponse (any status but 200), or the HttpError of the
    // transfer.
    static QByteArray fetchRange(const QString& url, std::int64_t first, std::int64_t last,
                                 const FetchOptions& options = {});

    struct LoadOptions {
        // How long the track lasts, as the engine reports it. The duration
        // the address declares (its "dur" item) counts first.
        std::optional<double> duration{};
        std::stop_token stop{};
        // What following the boxes that continue an index may cost at most:
        // the bytes fetched, and the time from the first such request.
        std::int64_t chainBytes = 32LL * 1024 * 1024;
        std::chrono::milliseconds chainTime = std::chrono::seconds(30);
    };

    // The index of the representation at url: at most three requests from
    // byte 0, 96 KiB first, then sized from what the parse learned. An index
    // read from several boxes, or one that covers much less than the track's
    // duration (ffmpeg writes one box before every fragment), is followed
    // through the boxes that continue it, as far as the file goes, with
    // ranged requests that grow so that each takes in more boxes; past the
    // byte bound only the boxes themselves are fetched. Blocks. Throws
    // StreamError failed ("No segment index in DASH stream", "DASH segment
    // index too large" for a chain the bounds cut short, and "DASH segment
    // index incomplete" for one that covers less than 90 % of the duration
    // the address declares) or the errors of fetchRange.
    static SegmentIndex load(const QString& url, const LoadOptions& options);
    static SegmentIndex load(const QString& url) { return load(url, LoadOptions{}); }
    static constexpr std::int64_t firstRequestBytes = 98304;
};

struct SegmentIndex::ParseResult {
    enum class Kind { ok, needMore, none };
    Kind kind = Kind::none;
    std::optional<SegmentIndex> index; // with ok
    std::int64_t needed = 0;           // with needMore: parse again with at least this many bytes
    // With ok: where an index box that continues the index may start, when
    // that lies beyond the data (0: the data shows where the index ends).
    std::int64_t continuation = 0;
    bool chained = false; // with ok: read from more than one index box
    static ParseResult ok(SegmentIndex index) {
        ParseResult result;
        result.kind = Kind::ok;
        result.index = std::move(index);
        return result;
    }
    static ParseResult needMore(std::int64_t bytes) {
        ParseResult result;
        result.kind = Kind::needMore;
        result.needed = bytes;
        return result;
    }
    static ParseResult none() { return {}; }
};

} // namespace orvane
