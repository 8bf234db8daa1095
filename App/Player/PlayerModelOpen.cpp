// Opening a link or library video: the library's own stream or download when
// it will do, else a resolve (with the engine's repair), stored and started.
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"
#include "Resolver/ResolverError.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace orvane {

namespace {

const QString loadingVideo = QStringLiteral("Loading video…");

std::optional<ResolverError> asResolverError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ResolverError& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// A link in a scheme the engine cannot read whatever its version (file:,
// javascript:, a mistyped httpx:); a bare video id has no scheme.
bool namesAnotherScheme(const QString& link) {
    const QString scheme = QUrl(link).scheme().toLower();
    return !scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https");
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

bool PlayerModel::looksLikeExtractorBreakage(const QString& description) {
    // Content restrictions, network failures and links no extractor takes:
    // updating the engine mends none of them. "name or service not known"
    // and "temporary failure in name resolution" are how Linux words a
    // failed name lookup.
    static const std::array<QLatin1StringView, 13> notBreakage{
        QLatin1StringView("private video"),
        QLatin1StringView("unavailable"),
        QLatin1StringView("removed"),
        QLatin1StringView("sign in to confirm your age"),
        QLatin1StringView("members-only"),
        QLatin1StringView("not available in your country"),
        QLatin1StringView("timed out"),
        QLatin1StringView("network is unreachable"),
        QLatin1StringView("nodename nor servname"),
        QLatin1StringView("connection refused"),
        QLatin1StringView("name or service not known"),
        QLatin1StringView("temporary failure in name resolution"),
        QLatin1StringView("unsupported url")};
    // The page itself answered with a client error (a dead or malformed
    // link); the site's own API refusing a request may still be breakage.
    static const QRegularExpression pageRefused(
        QStringLiteral("unable to download webpage: http error 4\\d\\d"));
    const QString text = description.toLower();
    for (const QLatin1StringView phrase : notBreakage)
        if (text.contains(phrase))
            return false;
    return !pageRefused.match(text).hasMatch();
}

QCoro::Task<> PlayerModel::open(QString link) {
    QPointer<PlayerModel> self(this);
    const Generation generation = ++openGeneration_;

    const std::optional<QString> k = key(link);
    if (waitingFor_ && (!k || *k != *waitingFor_)) {
        waitingFor_.reset();
        setLoading(std::nullopt);
    }
    if (mode_ == AppMode::library)
        setMode(AppMode::player);
    setShowSave(false);

    QString source = link;
    if (k)
        source = library_.contains(*k) ? library_.source(*k) : *k;

    if (k) {
        if (const std::optional<LibraryEntry> entry = library_.entry(*k)) {
            const bool streamLasts = entry->stream && entry->stream->expires.secondsSince(
                                                          clock_.now()) > streamReuseMargin;
            if (streamLasts || Downloads::localFile(library_, *k)) {
                // An older open still under way no longer owns the badge.
                if (loadingShowsOpen_) {
                    loadingShowsOpen_ = false;
                    setLoading(std::nullopt);
                }
                start(*entry, std::nullopt);
                co_return;
            }
        }
    }

    setLoading(loadingVideo);
    loadingShowsOpen_ = true;
    setError(std::nullopt);

    Resolution resolution = co_await resolveWithRepair(source, generation);
    if (!self)
        co_return;
    if (resolution.resolved)
        storeAndStart(*resolution.resolved, generation);
    else
        report(link, resolution.failure, k, generation);
    if (isCurrent(generation)) {
        loadingShowsOpen_ = false;
        setLoading(std::nullopt);
    }
}

QCoro::Task<PlayerModel::Resolution> PlayerModel::resolveWithRepair(QString source,
                                                                    Generation generation) {
    QPointer<PlayerModel> self(this);
    Engine& engine = engine_;
    const Resolver::ResolveOptions options = resolveOptions_;
    const auto attempt = [&engine, &options](QString link) -> QCoro::Task<Resolution> {
        try {
            auto resolving = Resolver::resolve(std::move(link), engine, options);
            Resolver::Resolved resolved = co_await resolving;
            co_return Resolution{std::move(resolved), nullptr};
        } catch (...) {
            co_return Resolution{std::nullopt, std::current_exception()};
        }
    };
    // Only the newest open may show what the repair is doing.
    const auto show = [&self, generation](const QString& text) {
        if (self && self->isCurrent(generation))
            self->setLoading(text);
    };

    auto first = attempt(source);
    Resolution outcome = co_await first;
    if (outcome.resolved || !self)
        co_return outcome;
    // A premiere that has not begun is no broken extractor: updating the
    // engine for it (again at every look after its start) mends nothing.
    const std::optional<ResolverError> resolverError = asResolverError(outcome.failure);
    const bool upcoming = resolverError && resolverError->kind() == ResolverError::Kind::upcoming;
    if (!engine.paths() || upcoming || namesAnotherScheme(source) ||
        !looksLikeExtractorBreakage(describeFailure(outcome.failure)))
        co_return outcome;

    show(QStringLiteral("Updating the video engine…"));
    bool installed = false;
    try {
        auto updating = engine.update(QStringLiteral("stable"));
        const Engine::UpdateResult result = co_await updating;
        installed = result.updated;
    } catch (...) {
        // A failed update is not shown; the roll-back is tried instead.
    }
    if (!self)
        co_return outcome;
    if (installed) {
        show(loadingVideo);
        auto second = attempt(source);
        co_return co_await second;
    }

    bool rolledBack = false;
    try {
        auto rolling = engine.rollback();
        rolledBack = co_await rolling;
    } catch (...) {
    }
    if (!self || !rolledBack)
        co_return outcome;
    show(QStringLiteral("Restoring the previous video engine…"));
    auto second = attempt(source);
    co_return co_await second;
}

void PlayerModel::storeAndStart(const Resolver::Resolved& resolved, Generation generation) {
    const Date now = clock_.now();
    std::optional<LibraryEntry> known = library_.entry(resolved.meta.id);
    LibraryEntry entry;
    if (known) {
        entry = std::move(*known);
    } else {
        // Opened for the first time: it joins the library now, and the lists
        // say so in their Added column even after it is watched again.
        entry = LibraryEntry::create(resolved.meta.id, resolved.meta, now);
        entry.added = now;
    }
    // Many sites' pages name no length; the one the stream told earlier
    // stays, or the resume point (and every later save) would start from 0.
    const double knownDuration = entry.meta.duration;
    entry.meta = resolved.meta;
    if (!(std::isfinite(entry.meta.duration) && entry.meta.duration > 0))
        entry.meta.duration = std::isfinite(knownDuration) && knownDuration > 0 ? knownDuration : 0;
    entry.stream = resolved.stream;
    entry.lastWatched = now;
    entry.captions = resolved.captions;
    entry.storyboard = resolved.storyboard;
    entry.translatable = resolved.translatable;
    entry.live = resolved.isLive ? std::optional<bool>(true) : std::nullopt;
    // A superseded open still keeps what it learnt; only the newest plays.
    library_.upsert(entry);
    if (!isCurrent(generation))
        return;
    std::map<QString, QString> headers = resolved.requestHeaders();
    start(entry, headers.empty() ? std::nullopt : std::optional(std::move(headers)));
}

void PlayerModel::report(const QString& link, const std::exception_ptr& failure,
                         const std::optional<QString>& key, Generation generation) {
    Log::error(QStringLiteral("open ") + link + QStringLiteral(": ") + describeFailure(failure));
    if (!isCurrent(generation))
        return;
    setError(Resolver::friendly(failure));
    const std::optional<ResolverError> error = asResolverError(failure);
    if (error && error->kind() == ResolverError::Kind::upcoming && error->start() && key)
        waitForStart(*key, *error->start());
}

void PlayerModel::waitForStart(const QString& key, Date start) {
    // Opening the same premiere again keeps the countdown that runs.
    const double left = start.secondsSince(clock_.now());
    if (left >= premiereWaitLimit || waitingFor_ == key)
        return;
    // A premiere past its start that the site still calls upcoming is asked
    // again after twice the last wait each time, not every 20 s for hours; a
    // new start date (or another video) begins with the short wait again.
    if (left > 0 || !premiereRetry_ || premiereRetry_->key != key)
        premiereRetry_ = PremiereRetry{key, premiereFirstRetry};
    waitingFor_ = key;
    QMetaObject::invokeMethod(
        this, [this, key, start] { runCountdown(QPointer<PlayerModel>(this), key, start); },
        Qt::QueuedConnection);
}

QCoro::Task<> PlayerModel::runCountdown(QPointer<PlayerModel> self, QString key, Date start) {
    Clock& clock = self->clock_; // outlives the model
    while (self && self->waitingFor_ == key && start > clock.now()) {
        self->setLoading(QStringLiteral("Starts in ") + fmtTime(start.secondsSince(clock.now())) +
                         QStringLiteral(" · Orvane will open it then"));
        auto sleeping = clock.sleep(std::chrono::seconds(1));
        co_await sleeping;
    }
    if (!self || self->waitingFor_ != key)
        co_return;
    self->setLoading(std::nullopt);
    const std::chrono::seconds wait = self->premiereRetry_ && self->premiereRetry_->key == key
                                          ? self->premiereRetry_->wait
                                          : premiereFirstRetry;
    auto grace = clock.sleep(wait);
    co_await grace;
    if (!self || self->waitingFor_ != key)
        co_return;
    self->premiereRetry_ = PremiereRetry{key, std::min(wait * 2, premiereLongestRetry)};
    self->waitingFor_.reset();
    self->setError(std::nullopt);
    self->postOpen(key);
}

void PlayerModel::postOpen(const QString& key) {
    QMetaObject::invokeMethod(
        this, [this, key] { open(key); }, Qt::QueuedConnection);
}

double PlayerModel::resumePoint(const LibraryEntry& entry) const {
    if (isLive_ || entry.finished)
        return 0;
    const double p = entry.position;
    const double left = entry.meta.duration - p;
    if (std::isnan(left) || left < 60)
        return 0;
    return p > 30 ? p - 5 : p;
}

void PlayerModel::start(const LibraryEntry& entry,
                        const std::optional<std::map<QString, QString>>& requestHeaders) {
    persistPosition();

    const std::optional<QString> download = Downloads::localFile(library_, entry.id);
    QUrl address;
    bool hls = false;
    std::optional<std::vector<DASHTrack>> dash;
    std::optional<std::map<QString, QString>> headers;
    if (download) {
        address = QUrl::fromLocalFile(*download);
    } else if (entry.stream) {
        address = QUrl(entry.stream->url, QUrl::StrictMode);
        hls = entry.stream->isHLS && !entry.stream->direct.value_or(false);
        dash = entry.stream->dash;
        headers = requestHeaders ? requestHeaders : entry.stream->headers;
        // Only web addresses are played from a stream reference (the
        // synthesised DASH playlist is served from its tracks): the
        // reference comes from the engine, and a file or another scheme in
        // it must not be opened.
        if (!dash && !isWebAddress(address)) {
            Log::error(QStringLiteral("not playable: ") + entry.id);
            return;
        }
    }
    if (!address.isValid() || address.isEmpty())
        return;

    const bool same = entryID_ == entry.id;
    bool videoChange = false;
    videoChange |= entryID_ != entry.id;
    entryID_ = entry.id;
    videoChange |= meta_ != entry.meta;
    meta_ = entry.meta;

    library_.removeFromUpNext({entry.id});
    if (entry.unstarted)
        library_.update(entry.id, true, [](LibraryEntry& e) { e.unstarted.reset(); });

    if (!same) {
        if (!segments_.empty()) {
            segments_.clear();
            emit segmentsChanged();
        }
        skippedSegments_.clear();
        recoveries_ = 0;
        setTranscript({}, TranscriptState::none);
        if (!audioOptions_.empty() || selectedAudio_) {
            audioOptions_.clear();
            selectedAudio_.reset();
            emit audioChanged();
        }
        if (!comments_.empty() || commentsState_ != TranscriptState::none ||
            !commentMarks_.empty()) {
            comments_.clear();
            commentsState_ = TranscriptState::none;
            commentMarks_.clear();
            emit commentsChanged();
        }
        setCaptionTrack(std::nullopt);
        setCaptionCues({});
        setCaptionText(std::nullopt);
        if (pauseAtChapterEnd_) {
            pauseAtChapterEnd_ = false;
            emit settingsChanged();
        }
        if (entry.meta.isYouTube()) {
            QPointer<PlayerModel> self(this);
            auto fetch = [](QPointer<PlayerModel> self, QString id,
                            std::function<QCoro::Task<std::vector<SkipSegment>>(QString)> source)
                -> QCoro::Task<> {
                auto fetching = source(id);
                std::vector<SkipSegment> found = co_await fetching;
                // Segments of a video that is no longer loaded would skip
                // through the wrong one.
                if (!self || self->entryID_ != id || self->segments_ == found)
                    co_return;
                self->segments_ = std::move(found);
                emit self->segmentsChanged();
            };
            fetch(self, entry.meta.id, skipSegments_);
        }
    }

    if (storyboard_ != entry.storyboard) {
        storyboard_ = entry.storyboard;
        videoChange = true;
    }
    const QStringList translatable = entry.translatable.value_or(QStringList());
    videoChange |= translatable_ != translatable;
    translatable_ = translatable;
    const bool live = entry.live.value_or(false);
    videoChange |= isLive_ != live;
    isLive_ = live;
    if (liveWindow_ != std::pair<double, double>{0, 0}) {
        liveWindow_ = {0, 0};
        emit positionChanged();
    }
    std::vector<CaptionTrack> tracks = entry.captions.value_or(std::vector<CaptionTrack>{});
    videoChange |= captionTracks_ != tracks;
    captionTracks_ = std::move(tracks);
    if (videoChange)
        emit videoChanged();

    std::optional<CaptionTrack> kept;
    if (captionTrack_)
        for (const CaptionTrack& track : captionTracks_)
            if (track.id() == captionTrack_->id()) {
                kept = track;
                break;
            }
    if (!kept) {
        // The cues belong to the track that is no longer listed.
        setCaptionCues({});
        if (!captionTracks_.empty())
            kept = captionTracks_.front();
    }
    setCaptionTrack(kept);
    if (captionCues_.empty())
        startCaptions(entry);

    const double resume = resumePoint(entry);
    const double startAt = pendingResume_.value_or(resume);
    pendingResume_.reset();
    // Starting a little before the user's place must not move that place
    // back: it is kept until playback gets there (or the user seeks).
    keepPositionUntil_ =
        startAt > 0 && entry.position > 0 ? std::optional(entry.position) : std::nullopt;
    load(address, hls, dash, headers, startAt);

    if (resume > 30 && !same) {
        QString text = QStringLiteral("Resumed at ") + fmtTime(resume);
        if (const std::optional<Chapter> at = chapter(resume))
            text += QStringLiteral(" · ") + at->title;
        show(text);
    }
}

} // namespace orvane
