/*
 * Judges a finished copy in two stages: the file must pass DownloadFiles::isIntact(), then its
 * movie box must list a fitting video track and, if asked for, a sound track. The lengths are
 * measured against what expectedLength() worked out beforehand.
 */
#include "Downloads/RemuxCheck.h"

#include "Downloads/DownloadFiles.h"
#include "Downloads/MovieBox.h"
#include "Platform/Async/Worker.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// A track of the kind with samples, long enough when a length is expected.
bool hasTrack(const MovieBox& movie, const char* handler, const std::optional<double>& expected) {
    // One good track of the kind is enough; empty, unreadable or short ones are passed over.
    for (const MovieBox::Box& track : movie.tracks()) {
        if (movie.handler(track) != handler || movie.sampleCount(track) == 0)
            continue;
        const std::optional<double> seconds = movie.mediaSeconds(track);
        if (!seconds || !(*seconds > 0))
            continue;
        if (!expected)
            return true;
        // For 60 expected seconds the larger value is 2, so 58 pass; for 600 it is 12, so 588 do.
        const double tolerance =
            std::max(RemuxCheck::toleranceSeconds, RemuxCheck::toleranceShare * *expected);
        if (*seconds >= *expected - tolerance)
            return true;
    }
    return false;
}

} // namespace

bool RemuxCheck::holds(const QString& path, const RemuxExpectation& expected) {
    if (!DownloadFiles::isIntact(path))
        return false;
    const std::optional<MovieBox> movie = MovieBox::read(path);
    if (!movie)
        return false;
    return hasTrack(*movie, "vide", expected.duration) &&
           (!expected.audio || hasTrack(*movie, "soun", expected.duration));
}

QCoro::Task<bool> RemuxCheck::holdsAsync(QString path, RemuxExpectation expected) {
    auto checking =
        runOnWorker([path = std::move(path), expected] { return holds(path, expected); });
    co_return co_await std::move(checking);
}

// A limit of 30 on a 20-second video gives 20. A limit that is zero, negative or not finite counts
// as none.
std::optional<double> RemuxCheck::expectedLength(std::optional<double> limit, double known) {
    const bool knows = std::isfinite(known) && known > 0;
    if (limit && std::isfinite(*limit) && *limit > 0)
        return knows ? std::min(*limit, known) : *limit;
    if (knows)
        return known;
    return std::nullopt;
}

} // namespace orvane
