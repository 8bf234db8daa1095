#include "Resolver/SegmentedCaptions.h"

#include "Platform/Async/Worker.h"
#include "Platform/Http/HttpClient.h"
#include "Resolver/CaptionCues.h"
#include "Resolver/CaptionText.h"
#include "Streams/HLSRewriter.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::Resolver {
namespace {

// Threads fetching one playlist, whatever the number of hosts it names.
constexpr int maxFetchThreads = 24;

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QList<QStringView> playlistLines(const QString& text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            lines.append(
                CaptionText::trimmedSpacesAndTabs(QStringView(text).mid(start, i - start)));
            start = i + 1;
        }
    }
    return lines;
}

QString hostKey(const QUrl& url) {
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') +
           QString::number(url.port(-1));
}

// Fetches segments on a few threads of its own, at most segmentFetchesPerHost
// per host, always the earliest segment a free slot can take; the first
// failure stops the rest.
class SegmentFetcher {
public:
    SegmentFetcher(const std::vector<VTTSegment>& segments, std::stop_token callerStop)
        : segments_(segments), cues_(segments.size()), callerStop_(std::move(callerStop)) {
        for (std::size_t i = 0; i < segments_.size(); ++i)
            pending_[hostKey(segments_[i].url)].push_back(i);
    }

    // Blocks until every segment is in or the fetch failed or was stopped.
    std::vector<std::vector<CaptionCue>> run() {
        const std::stop_callback forward(callerStop_, [this] { stopAll(); });
        const std::size_t hosts = pending_.size();
        const std::size_t threads = std::min({segments_.size(), hosts * segmentFetchesPerHost,
                                              static_cast<std::size_t>(maxFetchThreads)});
        {
            std::vector<std::jthread> workers;
            workers.reserve(threads);
            for (std::size_t i = 0; i < threads; ++i)
                workers.emplace_back([this] { work(); });
        }
        if (failure_)
            std::rethrow_exception(failure_);
        if (callerStop_.stop_requested())
            throw HttpError(HttpError::Kind::cancelled,
                            QStringLiteral("Caption download cancelled"));
        return std::move(cues_);
    }

private:
    void stopAll() {
        std::lock_guard guard(lock_);
        stop_.request_stop();
        wake_.notify_all();
    }

    // The earliest waiting segment of a host with a free slot; none when
    // every host with waiting segments is busy.
    std::optional<std::size_t> takeNext() {
        std::optional<std::size_t> best;
        QString bestHost;
        for (auto& [host, queue] : pending_) {
            if (queue.empty() || inFlight_[host] >= segmentFetchesPerHost)
                continue;
            if (!best || queue.front() < *best) {
                best = queue.front();
                bestHost = host;
            }
        }
        if (best) {
            pending_[bestHost].pop_front();
            ++inFlight_[bestHost];
            --waiting_;
        }
        return best;
    }

    void work() {
        std::unique_lock guard(lock_);
        while (!stop_.stop_requested()) {
            const std::optional<std::size_t> index = takeNext();
            if (!index) {
                if (waiting_ == 0)
                    return;
                wake_.wait(guard);
                continue;
            }
            const QString host = hostKey(segments_[*index].url);
            guard.unlock();
            std::exception_ptr error;
            try {
                cues_[*index] = fetch(segments_[*index]);
            } catch (...) {
                error = std::current_exception();
            }
            guard.lock();
            --inFlight_[host];
            if (error && !stop_.stop_requested()) {
                failure_ = error;
                stop_.request_stop();
            }
            wake_.notify_all();
        }
    }

    std::vector<CaptionCue> fetch(const VTTSegment& segment) const {
        HttpRequest request;
        request.url = segment.url;
        request.stop = stop_.get_token();
        // An error status is not a failure: its body is read like any other
        // and normally holds no cues.
        const HttpResponse response = Http::fetch(request);
        std::vector<CaptionCue> cues = vttCues(QString::fromUtf8(response.body));
        for (CaptionCue& cue : cues) {
            cue.start += segment.offset;
            cue.end += segment.offset;
        }
        return cues;
    }

    const std::vector<VTTSegment>& segments_;
    std::vector<std::vector<CaptionCue>> cues_; // by segment; each written by one fetch
    std::stop_token callerStop_;
    std::stop_source stop_;

    std::mutex lock_; // guards everything below
    std::condition_variable wake_;
    std::map<QString, std::deque<std::size_t>> pending_;
    std::map<QString, int> inFlight_;
    std::size_t waiting_ = segments_.size();
    std::exception_ptr failure_;
};

// The text of the tenth of a second a cue starts in, and its text; none for
// a start no 64-bit count of tenths can hold (absurd times in a segment).
std::optional<QString> duplicateKey(const CaptionCue& cue) {
    const double tenths = std::trunc(cue.start * 10);
    if (!std::isfinite(tenths) || tenths < -9.0e18 || tenths > 9.0e18)
        return std::nullopt;
    return QString::number(static_cast<qint64>(tenths)) + QLatin1Char('|') + cue.text;
}

std::vector<CaptionCue> joined(std::vector<std::vector<CaptionCue>> perSegment) {
    std::vector<CaptionCue> out;
    QSet<QString> seen;
    for (std::vector<CaptionCue>& cues : perSegment) {
        for (CaptionCue& cue : cues) {
            // Segments repeat a cue at their edges, often with no length.
            if (!(cue.end - cue.start > 0.01))
                continue;
            const std::optional<QString> key = duplicateKey(cue);
            if (!key || seen.contains(*key))
                continue;
            seen.insert(*key);
            out.push_back(std::move(cue));
        }
    }
    return out;
}

} // namespace

std::vector<VTTSegment> vttSegments(const QString& playlist, const QUrl& base) {
    std::vector<VTTSegment> segments;
    double running = 0;
    double periodStart = 0;
    double duration = 0;
    const QLatin1String info("#EXTINF:");
    for (QStringView line : playlistLines(playlist)) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(info)) {
            QStringView value = line.mid(info.size());
            const qsizetype comma = value.indexOf(QLatin1Char(','));
            if (comma >= 0)
                value = value.left(comma);
            duration = CaptionText::decimalNumber(value).value_or(0);
            continue;
        }
        if (line == QLatin1String("#EXT-X-DISCONTINUITY")) {
            periodStart = running;
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // Read as the player's playlists are, so an address with a blank in
        // it ("clip 1.vtt") is fetched rather than lost.
        const QUrl url(HLSRewriter::absoluteAddress(line.toString(), base), QUrl::StrictMode);
        // A remote playlist must not point the fetches at local files or
        // other schemes.
        if (!url.isValid() || url.isRelative() || !Http::isWebScheme(url) || url.host().isEmpty())
            continue;
        segments.push_back({url, periodStart});
        // Not reset: a segment without a duration of its own counts with the
        // one before it.
        running += duration;
    }
    return segments;
}

QCoro::Task<std::vector<CaptionCue>> segmentedVTT(QString playlist, QUrl base,
                                                  std::stop_token stop) {
    std::vector<VTTSegment> segments = vttSegments(playlist, base);
    if (segments.size() > maxVTTSegments)
        segments.resize(maxVTTSegments);
    if (segments.empty())
        co_return {};
    auto fetching = runOnWorker(
        [segments = std::move(segments), stop] {
            SegmentFetcher fetcher(segments, stop);
            return joined(fetcher.run());
        },
        Http::workerPool());
    co_return co_await fetching;
}

} // namespace orvane::Resolver
