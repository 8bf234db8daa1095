/*
 * Downloads the chosen DASH tracks into files of a folder and returns those files as inputs for
 * the job. The indexes are read first, because they tell how many bytes each track needs and so
 * the total that progress is measured against. The tracks are then fetched side by side, adding to
 * one shared counter that a ticker reads at intervals. Whatever happens to a track, its siblings
 * and the ticker are awaited before an error is passed on.
 */
#include "Downloads/TrackFetch.h"

#include "Downloads/ByteCounter.h"
#include "Platform/Async/Clock.h"
#include "Resolver/ResolverError.h"
#include "Streams/DASHSynth.h"
#include "Streams/RangeFetcher.h"

#include <QFile>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>

namespace orvane {
namespace {

// What one fetch needs: the track, the number of bytes to take from its start, and the path to
// write them to.
struct Part {
    DASHTrack track;
    std::int64_t bytes = 0;
    QString file;
};

// One track's fetch; the first failure stops the others and is kept.
QCoro::Task<void> fetchPart(Part part, int parallel, std::int64_t chunk,
                            std::shared_ptr<ByteCounter> counter,
                            std::shared_ptr<std::stop_source> stop,
                            std::shared_ptr<std::exception_ptr> failure) {
    try {
        auto fetching = RangeFetcher::downloadAsync(
            part.track.url, part.bytes, part.file, parallel, chunk,
            [counter](std::int64_t n) { counter->add(n); }, stop->get_token());
        co_await std::move(fetching);
    } catch (...) {
        // Only the first failure is kept: those that follow may merely come from the stop
        // requested below and would hide the cause. Nothing is thrown from here, so the caller can
        // await every part.
        if (!*failure)
            *failure = std::current_exception();
        stop->request_stop();
    }
}

// Reports the share fetched until stopped. The options outlive it: the fetch
// awaits it before it returns.
QCoro::Task<void> tick(const TrackFetch::Options& options, std::shared_ptr<ByteCounter> counter,
                       std::int64_t total, std::stop_token stop) {
    const Date started = options.clock.now();
    while (!stop.stop_requested()) {
        // At least 1 in the divisor, so a total of 0 gives a share of 0 and no division by zero.
        // 50 of 200 bytes give 0.25.
        const double share = static_cast<double>(counter->read()) /
                             static_cast<double>(std::max<std::int64_t>(total, 1));
        // Never below 0.1 s, so a speed worked out from the first report does not divide by almost
        // nothing.
        const double elapsed = std::max(options.clock.now().secondsSince(started), 0.1);
        if (options.progressed)
            options.progressed(share, elapsed);
        auto sleeping = options.clock.sleep(options.tickInterval, stop);
        co_await std::move(sleeping);
    }
}

} // namespace

std::vector<DASHTrack> TrackFetch::tracks(const StreamChoice::DASHChoice& choice) {
    // Video before audio; fetch keeps this order through to the inputs it returns.
    std::vector<DASHTrack> tracks{choice.video};
    if (choice.audio)
        tracks.push_back(*choice.audio);
    // Each id becomes a file name in fetch, so it is checked before any request is made.
    for (const DASHTrack& track : tracks)
        if (!StreamChoice::isFileName(track.id))
            throw ResolverError::noPlayableStream();
    return tracks;
}

QCoro::Task<std::vector<trelix::Input>> TrackFetch::fetch(std::vector<DASHTrack> tracks,
                                                          QString folder, Options options) {
    const auto check = [&options] {
        if (options.check)
            options.check();
    };
    // Every track's index read at once: each is a round trip or two to the
    // server before a byte of media moves.
    std::vector<QCoro::Task<SegmentIndex>> indexing;
    for (const DASHTrack& track : tracks)
        indexing.push_back(options.dash.indexAsync(track, options.stop));
    std::vector<Part> parts;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Awaited in track order, so index i belongs to tracks[i] whichever answer came first.
        const SegmentIndex index = co_await std::move(indexing[i]);
        check();
        parts.push_back({tracks[i], StreamChoice::bytes(index, options.limit),
                         folder + QLatin1Char('/') + tracks[i].id + QStringLiteral(".mp4")});
    }
    // Saturating: a listed size near the 64-bit limit never wraps the share.
    std::int64_t total = 0;
    for (const Part& part : parts)
        if (__builtin_add_overflow(total, std::max<std::int64_t>(part.bytes, 0), &total))
            total = std::numeric_limits<std::int64_t>::max();

    const auto counter = std::make_shared<ByteCounter>();
    // The ticker has a stop of its own, because it must also end when the fetches simply finish.
    std::stop_source tickerStop;
    auto ticker = tick(options, counter, total, tickerStop.get_token());
    // A failing track stops its siblings through this source, leaving the caller's token alone;
    // the callback below passes the caller's stop on to it.
    const auto fetchStop = std::make_shared<std::stop_source>();
    const std::stop_callback stopping(options.stop, [fetchStop] { fetchStop->request_stop(); });
    const auto failure = std::make_shared<std::exception_ptr>();
    // All fetches are started before the first is awaited, so they run side by side.
    std::vector<QCoro::Task<void>> fetches;
    for (const Part& part : parts)
        fetches.push_back(
            fetchPart(part, options.parallel, options.chunk, counter, fetchStop, failure));
    for (QCoro::Task<void>& fetch : fetches)
        co_await std::move(fetch);
    tickerStop.request_stop();
    co_await std::move(ticker);
    // Thrown only now, when no fetch and no ticker still uses the options or the files.
    if (*failure)
        std::rethrow_exception(*failure);
    check();

    std::vector<trelix::Input> inputs;
    for (const Part& part : parts)
        inputs.emplace_back(std::filesystem::path(QFile::encodeName(part.file).toStdString()));
    co_return inputs;
}

} // namespace orvane
