/*
 * Exercises the resolver, player, library and download manager on links from sites other than
 * YouTube, mostly against live services. The steps are coroutines awaited strictly one after
 * another, since they share one player and one library. Playing the archive item has to come
 * before downloading it, because it notes whether the library already had the entry and the
 * download step decides on removal by that. The rules for passing are kept in plain functions at
 * the end, which work on values and need neither network nor player.
 */
#include "SelfTest/OtherSitesTest.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Models/VideoKey.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Player/PlayerModel.h"
#include "Resolver/Confirmation.h"
#include "Resolver/LinkKind.h"
#include "Resolver/Listings.h"
#include "Resolver/PageScanner/PageContents.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"
#include "SelfTest/CheckText.h"
#include "SelfTest/DecodeCheck.h"
#include "SelfTest/EnvironmentNumber.h"
#include "SelfTest/SelfTestFiles.h"
#include "SelfTest/SelfTestWait.h"
#include "Trelix/FFmpeg.h"
#include "Trelix/MediaInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>

namespace orvane::SelfTest {
namespace {

const QString separator = QStringLiteral(" \u00b7 ");

// Link text goes into quoted attributes, where a bare quote would end the value and an ampersand
// could be read as an entity.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The file's length as the media reader gives it; throws when it has none.
QCoro::Task<double> mediaLength(std::shared_ptr<trelix::FFmpeg> ffmpeg, QString path) {
    // The worker's function holds its own copies of the reader pointer and the path, so both stay
    // valid while it runs on another thread.
    auto probing = runOnWorker([ffmpeg, path] {
        const trelix::MediaInfo info = ffmpeg->probe(path.toStdString());
        const std::optional<double> length = info.duration();
        if (!length)
            throw ResolverError::failed(QStringLiteral("The file has no length."));
        return *length;
    });
    co_return co_await std::move(probing);
}

// A missing file counts as 0 bytes, so the report text can be built without a separate test.
qint64 fileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// Removal errors never matter: a file that was never written is not there.
void discard(const QString& path) {
    QFile::remove(path);
}

// Fixtures, services and the reporter are held by value because the steps read them after
// suspending, when a caller's temporaries could be gone. The model and its library are references
// and must outlive the run.
class OtherSiteChecks {
public:
    OtherSiteChecks(PlayerModel& model, SelfTestFixtures fixtures, OtherSitesServices services,
                    Check check)
        : model_(model), library_(model.library()), fixtures_(std::move(fixtures)),
          services_(std::move(services)), check_(std::move(check)) {}

    // Starts a step after the previous one has finished, so no two of them drive the player at
    // once. The link check comes first and needs no waiting.
    QCoro::Task<> run() {
        check_(QStringLiteral("link kinds: other sites"), linkKindsHold(fixtures_), {});
        auto scanningPage = scanTestPage();
        co_await std::move(scanningPage);
        auto scanningTalks = scanTalks();
        co_await std::move(scanningTalks);
        auto signingIn = signIn();
        co_await std::move(signingIn);
        auto playingFile = playArchiveItem();
        co_await std::move(playingFile);
        auto downloading = downloadArchiveItem();
        co_await std::move(downloading);
        auto measuring = lengthFromStream();
        co_await std::move(measuring);
        auto playingTalk = playTalk();
        co_await std::move(playingTalk);
    }

private:
    // Waits on the clock from the services. Callers take the result as whether the condition came
    // true within the given seconds, and report a timeout as a failed check.
    QCoro::Task<bool> waitFor(double seconds, std::function<bool()> condition) {
        auto waiting = wait(*services_.clock, seconds, std::move(condition));
        co_return co_await std::move(waiting);
    }

    // Asking for a position beyond a threshold shows that time really advances; the playing state
    // alone could be set before any picture arrives. The key is compared too, so a video left from
    // an earlier step does not count.
    bool playing(const QString& key, double after) const {
        return model_.entryID() == key && model_.isPlaying() && model_.currentTime() > after;
    }

    // The loaded key, else the model's error, else "-".
    QString loadedText() const {
        if (model_.entryID())
            return *model_.entryID();
        if (model_.error())
            return *model_.error();
        return QStringLiteral("-");
    }

    // Empty both when the library has no such entry and when the entry has no stream.
    std::optional<StreamRef> storedStream(const QString& key) const {
        const std::optional<LibraryEntry> entry = library_.entry(key);
        return entry ? entry->stream : std::nullopt;
    }

    // Scans a page written to disk, so the links it holds are known exactly and the result can be
    // compared item by item.
    QCoro::Task<> scanTestPage() {
        const QString path =
            SelfTestFiles::temporaryPath(QStringLiteral("orvane-selftest-page.html"));
        SelfTestFiles::replace(path, testPage(fixtures_));
        std::optional<Resolver::Listing> listing;
        // The error is kept and reported after the try block, so that the page file is removed on
        // both paths.
        std::exception_ptr failure;
        try {
            auto scanning = Resolver::scan(QUrl::fromLocalFile(path).toString(), *services_.engine);
            listing = co_await std::move(scanning);
        } catch (...) {
            failure = std::current_exception();
        }
        if (listing)
            check_(QStringLiteral("page scan"), pageScanHolds(*listing, fixtures_),
                   pageScanDetail(*listing));
        else
            check_(QStringLiteral("page scan"), false, errorText(failure));
        discard(path);
    }

    // Scans a live listing page, then looks up its first talks. Both stages report under one name,
    // and a failure in either reports once and ends the step, so the check appears a single time.
    QCoro::Task<> scanTalks() {
        const QString name = QStringLiteral("page scan: TED");
        const Date started = services_.clock->now();
        std::optional<Resolver::Listing> listing;
        try {
            auto scanning = Resolver::scan(fixtures_.talksListing, *services_.engine);
            listing = co_await std::move(scanning);
        } catch (...) {
            check_(name, false, errorText(std::current_exception()));
            co_return;
        }
        const QStringList talks = talkPages(*listing, fixtures_);
        std::vector<Resolver::Peek> peeks;
        try {
            // With fewer than three talks this passes on what there is; the count of results below
            // then fails the check.
            auto peeking = Resolver::peek(talks.mid(0, 3), *services_.engine);
            peeks = co_await std::move(peeking);
        } catch (...) {
            check_(name, false, errorText(std::current_exception()));
            co_return;
        }
        QStringList found;
        bool allTalks = true;
        // A lookup without a result is skipped here and so shows up as a missing entry in found.
        for (const Resolver::Peek& peek : peeks)
            if (const std::optional<SearchResult> result = peek.result()) {
                found.append(result->id);
                allTalks = allTalks && result->id.startsWith(QLatin1String("tedtalk."));
            }
        const double seconds = services_.clock->now().secondsSince(started);
        // allTalks starts out true and would hold for an empty list, so the demand for exactly
        // three results is what makes it meaningful. The time shown covers the scan and the
        // lookups together.
        check_(name, talks.size() >= 10 && found.size() == 3 && allTalks,
               QStringLiteral("%1 talks in %2s \u00b7 looked up %3")
                   .arg(QString::number(talks.size()), QString::number(seconds, 'f', 1),
                        found.join(QStringLiteral(", "))));
    }

    // Success is turned round here: the video must fail to resolve, and the message made for the
    // user must mention the sign-in. A video that resolves fails the check.
    QCoro::Task<> signIn() {
        const QString name = QStringLiteral("sign-in message");
        bool resolved = false;
        QString text;
        try {
            auto resolving = Resolver::resolve(fixtures_.signInVideo, *services_.engine);
            co_await std::move(resolving);
            resolved = true;
        } catch (...) {
            text = Resolver::friendly(std::current_exception());
        }
        if (resolved)
            check_(name, false, QStringLiteral("resolved without a sign-in"));
        else
            check_(name, text.contains(QLatin1String("sign-in")), text);
    }

    QCoro::Task<> playArchiveItem() {
        const QString key = fixtures_.archiveKey;
        // Noted before the open, since afterwards an entry from this run could not be told from
        // one the user already had.
        archiveWasAbsent_ = !library_.contains(key);
        auto opening = model_.open(fixtures_.archiveItem);
        co_await std::move(opening);
        auto waiting = waitFor(30, [this, key] { return playing(key, 2); });
        const bool played = co_await std::move(waiting);
        const std::optional<LibraryEntry> entry = library_.entry(key);
        const std::optional<StreamRef> stream = entry ? entry->stream : std::nullopt;
        // A single direct file is expected, not an HLS playlist. The page must have been stored
        // with the entry as well, because the reopening below hands over nothing but the key.
        const bool pass = played && stream && stream->direct == true && !stream->isHLS &&
                          entry->meta.page.has_value();
        // This text also stands when there is a stream but its link is invalid or has no file
        // name.
        QString file = QStringLiteral("no stream");
        if (stream) {
            const QUrl url(stream->url);
            if (url.isValid() && !url.fileName().isEmpty())
                file = url.fileName();
        }
        check_(QStringLiteral("other site: file"), pass,
               loadedText() + separator + file + QStringLiteral(" \u00b7 t=") +
                   QString::number(model_.currentTime(), 'f', 1));
        model_.player().pause();
        // The next open has to resolve again.
        library_.update(key, true, [](LibraryEntry& stored) { stored.stream.reset(); });

        auto reopening = model_.open(key);
        co_await std::move(reopening);
        auto rewaiting =
            waitFor(30, [this, key] { return model_.entryID() == key && model_.isPlaying(); });
        const bool replayed = co_await std::move(rewaiting);
        // The stored stream was cleared just before, so finding one again shows that reopening
        // resolved the item anew.
        check_(QStringLiteral("other site: reopen by key"),
               replayed && storedStream(key).has_value(), model_.error().value_or(QString()));
        model_.player().pause();
    }

    // The three download checks run only when the environment gives a length in seconds. The
    // removal at the end stands outside that condition, and after the checks, because all three
    // look the item up by its key.
    QCoro::Task<> downloadArchiveItem() {
        const std::optional<double> limit =
            environmentNumber(services_.environment, QStringLiteral("ORVANE_TEST_DOWNLOAD"));
        if (limit) {
            auto downloading = download(*limit);
            co_await std::move(downloading);
            auto clipping = clip();
            co_await std::move(clipping);
            auto copying = portableCopy();
            co_await std::move(copying);
        }
        if (archiveWasAbsent_)
            library_.remove(fixtures_.archiveKey);
    }

    // Whatever lies at a fixed name (a leftover, or a link planted there)
    // goes before the name is written, so it is never written through.
    static QString freshPath(const QString& name) {
        const QString path = SelfTestFiles::temporaryPath(name);
        discard(path);
        return path;
    }

    QCoro::Task<> download(double limit) {
        const QString name = QStringLiteral("other site: download");
        const QString path = freshPath(QStringLiteral("orvane-dl-other.mp4"));
        // Holding the error until after the try block gives both outcomes one place to report from
        // and one removal of the file.
        std::exception_ptr failure;
        double length = 0;
        try {
            auto starting = services_.downloads->start(fixtures_.archiveKey,
                                                       DownloadQuality::compatible, limit, path);
            co_await std::move(starting);
            auto measuring = mediaLength(services_.ffmpeg, path);
            length = co_await std::move(measuring);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            check_(name, false, errorText(failure));
        } else {
            auto decoding = decodes(services_.ffmpeg, path, 20);
            const DecodeResult decoded = co_await std::move(decoding);
            // At least 200 frames in 20 seconds means an average of 10 a second, enough to tell
            // moving video from a few decoded pictures. The sound level has to exceed a small
            // floor, so a silent track fails.
            const bool pass = downloadLengthHolds(length, limit) && Downloads::isIntact(path) &&
                              decoded.frames >= 200 && decoded.rms > 0.005f;
            check_(name, pass,
                   QStringLiteral("%1s \u00b7 %2 frames in 20s \u00b7 sound %3 \u00b7 %4")
                       .arg(QString::number(length, 'f', 0), QString::number(decoded.frames),
                            QString::number(static_cast<double>(decoded.rms), 'f', 3),
                            fmtBytes(fileSize(path))));
        }
        discard(path);
    }

    QCoro::Task<> clip() {
        const QString name = QStringLiteral("other site: clip");
        const QString path = freshPath(QStringLiteral("orvane-clip-other.mp4"));
        std::exception_ptr failure;
        double length = 0;
        try {
            // Seconds 60 to 80 make a clip of 20 seconds, the length that clipLengthHolds() allows
            // for.
            auto exporting = services_.downloads->exportClip(fixtures_.archiveKey, 60, 80, path);
            co_await std::move(exporting);
            auto measuring = mediaLength(services_.ffmpeg, path);
            length = co_await std::move(measuring);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            check_(name, false, errorText(failure));
        } else {
            auto decoding = decodes(services_.ffmpeg, path, 20);
            const DecodeResult decoded = co_await std::move(decoding);
            // The frame count guards against a file with the right length but little or no
            // picture. Sound is not judged for the clip.
            check_(name, clipLengthHolds(length) && decoded.frames >= 200,
                   QStringLiteral("%1s \u00b7 %2 frames")
                       .arg(QString::number(length, 'f', 1), QString::number(decoded.frames)));
        }
        discard(path);
    }

    QCoro::Task<> portableCopy() {
        const QString name = QStringLiteral("other site: copy for iPhone");
        const QString path = freshPath(QStringLiteral("orvane-portable-other.mp4"));
        // Stays empty when the download throws. The catch block has then reported already, so the
        // second report is skipped and the file is still removed.
        std::optional<Downloads::Portable> copy;
        try {
            auto copying = services_.downloads->downloadPortable(fixtures_.archiveKey, path, 20);
            copy = co_await std::move(copying);
        } catch (...) {
            check_(name, false, errorText(std::current_exception()));
        }
        if (copy) {
            // The codec has to be one of those the download manager itself lists as portable, so
            // extending that list widens this check too.
            const bool known = std::any_of(
                Downloads::portableCodes.cbegin(), Downloads::portableCodes.cend(),
                [&copy](const char* code) { return copy->codec == QLatin1String(code); });
            QString detail = copy->codec + QLatin1Char(' ');
            // The height is added when known: a height of 720 puts "720p" after the codec name.
            if (copy->height)
                detail += QString::number(*copy->height) + QLatin1Char('p');
            check_(name, known && Downloads::isIntact(path), detail);
        }
        discard(path);
    }

    QCoro::Task<> lengthFromStream() {
        // Noted before the open: only an entry this step adds is removed.
        const QStringList before = library_.entries().keys();
        auto opening = model_.open(fixtures_.archiveFile);
        co_await std::move(opening);
        // The key is not known beforehand, as the open derives it from the link. It is empty when
        // nothing is loaded.
        const QString key = model_.entryID().value_or(QString());
        // Waits for a length above 500 seconds as well as for playback, because the length is to
        // be learned from the stream and may arrive after playing starts.
        auto waiting = waitFor(30, [this] {
            return model_.isPlaying() && model_.meta() && model_.meta()->duration > 500;
        });
        const bool learned = co_await std::move(waiting);
        const std::optional<LibraryEntry> entry = library_.entry(key);
        // The length is read from the library entry, not from the model, so the learned value must
        // also have been stored.
        const bool pass = learned && entry &&
                          streamLengthHolds(entry->meta.duration, fixtures_.archiveFileLength);
        check_(QStringLiteral("other site: length from the stream"), pass,
               key + separator + fmtTime(model_.meta() ? model_.meta()->duration : 0) + separator +
                   model_.error().value_or(QString()));
        model_.player().pause();
        // Two guards protect the user's library: the key must have the prefix of a plain link, and
        // it must be absent from the list taken before the open. An empty key fails the first.
        if (key.startsWith(QLatin1String("generic.")) && !before.contains(key))
            library_.remove(key);
    }

    QCoro::Task<> playTalk() {
        const QString key = fixtures_.talkKey();
        // Read before the open for the same reason as with the archive item; here a local is
        // enough, since this step both adds and removes the entry.
        const bool talkWasAbsent = !library_.contains(key);
        auto opening = model_.open(fixtures_.talkPage);
        co_await std::move(opening);
        auto waiting = waitFor(30, [this, key] { return playing(key, 1); });
        const bool played = co_await std::move(waiting);
        const std::optional<StreamRef> stream = storedStream(key);
        QString host = QStringLiteral("no stream");
        if (stream) {
            const QUrl url(stream->url);
            if (url.isValid() && !url.host().isEmpty())
                host = url.host();
        }
        // The counterpart of the archive check: this stream must be marked as HLS and still be
        // played directly.
        check_(QStringLiteral("other site: HLS"),
               played && stream && stream->isHLS && stream->direct == true,
               loadedText() + separator + host);

        // The transcript has its own wait of up to 20 seconds, since playing does not show that it
        // is ready.
        auto transcribing =
            waitFor(20, [this] { return model_.transcriptState() == TranscriptState::ready; });
        const bool transcribed = co_await std::move(transcribing);
        // This refers to the model's own track and is not a copy. Nothing suspends between here
        // and its last use, so the model gets no turn to replace it meanwhile.
        const std::optional<CaptionTrack>& track = model_.captionTrack();
        check_(QStringLiteral("other site: VTT transcript"),
               transcribed && model_.transcript().size() >= 11 && track &&
                   track->format == QLatin1String("vtt"),
               QStringLiteral("%1 paragraphs from %2 \u00b7 %3 languages")
                   .arg(QString::number(model_.transcript().size()),
                        track ? track->name : QStringLiteral("no track"),
                        QString::number(model_.captionTracks().size())));

        // Comments are asked for only when there are no segments.
        bool quiet = model_.segments().empty();
        if (quiet) {
            // The state is read straight after the call, without waiting, so the model has to
            // refuse comments at once for this site. Any segments leave quiet false and fail the
            // check.
            model_.loadComments();
            quiet = model_.commentsState() == TranscriptState::unavailable;
        }
        check_(QStringLiteral("other site: no SponsorBlock or comments"), quiet, {});

        // The entry is removed last, after the checks that read the model and with the player
        // paused.
        model_.player().pause();
        if (talkWasAbsent)
            library_.remove(key);
    }

    PlayerModel& model_;
    Library& library_;
    const SelfTestFixtures fixtures_;
    const OtherSitesServices services_;
    const Check check_;
    // Set by playArchiveItem() and read by downloadArchiveItem(). Starting as false means the
    // entry is kept unless it was seen to be absent.
    bool archiveWasAbsent_ = false;
};

} // namespace

// Compares fixed links and keys without any network. A YouTube video's key is its bare id, while
// other sites get a prefix, so a talk's key must not pass for a YouTube one. The id "a b/c" shows
// that a space and a slash do not keep a generic key from being made.
bool linkKindsHold(const SelfTestFixtures& fixtures) {
    const QString talkKey = fixtures.talkKey();
    return Resolver::classify(fixtures.madeUpTalk) ==
               Resolver::LinkKind::page(fixtures.madeUpTalk) &&
           !PlayerModel::videoID(fixtures.embedLink) &&
           VideoKey::make(QStringLiteral("TedTalk"), fixtures.talkNumericID) == talkKey &&
           VideoKey::make(QStringLiteral("Youtube"), fixtures.mainIDs[0]) == fixtures.mainIDs[0] &&
           !VideoKey::isYouTube(talkKey) &&
           VideoKey::make(QStringLiteral("Generic"), QStringLiteral("a b/c"))
               .startsWith(QLatin1String("generic."));
}

// Builds a page with eight links, of which five should come out of a scan: three YouTube ids in
// different link forms, a talk and a file. The about page and the channel are no videos, and the
// last link repeats the first with a fragment added. pageScanHolds() relies on exactly this mix.
QByteArray testPage(const SelfTestFixtures& fixtures) {
    const QString* ids = fixtures.mainIDs;
    // Reuses the image's link for its host and replaces path and query, which gives an ordinary
    // page that the scan should leave out.
    QUrl ordinary(fixtures.pageImage);
    ordinary.setPath(QStringLiteral("/about"));
    ordinary.setQuery(QString());
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=") + ids[0];
    // Each piece fills its own placeholders before the pieces are joined, so numbering starts
    // again at %1. Pieces with several values get them in one call, which keeps a percent sign
    // inside an inserted link from being taken for a placeholder.
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<title>Self-test page</title></head><body>\n") +
        QStringLiteral("<p><a href=\"%1\">First</a> <a href=\"%2\">Second</a></p>\n")
            .arg(escaped(watch),
                 escaped(QStringLiteral("https://youtu.be/") + ids[1] + QStringLiteral("?t=42"))) +
        QStringLiteral("<iframe title=\"Embedded\" src=\"%1\"></iframe>\n")
            .arg(escaped(QStringLiteral("https://www.youtube-nocookie.com/embed/") + ids[2])) +
        QStringLiteral("<p><a href=\"%1\"><img src=\"%2\" alt=\"\"> %3</a></p>\n")
            .arg(escaped(fixtures.talkPage), escaped(fixtures.pageImage),
                 escaped(fixtures.talkWord)) +
        QStringLiteral("<p><a href=\"%1\">A file</a></p>\n").arg(escaped(fixtures.pageFile)) +
        QStringLiteral("<p><a href=\"%1\">About</a> <a href=\"%2\">A channel</a></p>\n")
            .arg(escaped(ordinary.toString()),
                 escaped(QStringLiteral("https://www.youtube.com/@OrvaneSelfTest"))) +
        QStringLiteral("<p><a href=\"%1\">First again</a></p>\n")
            .arg(escaped(watch + QStringLiteral("#comments"))) +
        QStringLiteral("</body></html>\n");
    return html.toUtf8();
}

bool pageScanHolds(const Resolver::Listing& listing, const SelfTestFixtures& fixtures) {
    const std::vector<SearchResult>& videos = listing.videos;
    // An exact count catches both a repeated video listed twice and an ordinary link taken for a
    // video. It also makes the indexing below valid.
    if (videos.size() != 5)
        return false;
    // The three YouTube videos must lead the list in page order; the talk and the file may stand
    // in either order after them.
    for (std::size_t i = 0; i < 3; ++i)
        if (videos[i].id != fixtures.mainIDs[i])
            return false;
    const auto talk = std::find_if(videos.cbegin(), videos.cend(), [&](const SearchResult& v) {
        return v.page && v.page->contains(fixtures.talkDomain);
    });
    // The title has to come from the link's text and the thumbnail from the image inside the link,
    // so this tests more than finding the link.
    if (talk == videos.cend() || talk->title != fixtures.talkWord ||
        talk->thumbnail != fixtures.pageImage)
        return false;
    const bool hasFile = std::any_of(videos.cbegin(), videos.cend(), [&](const SearchResult& v) {
        // A video without a page never equals the file's link, so the YouTube results cannot match
        // here.
        return v.page == fixtures.pageFile;
    });
    return hasFile && listing.title == QLatin1String("Self-test page");
}

QString pageScanDetail(const Resolver::Listing& listing) {
    QStringList links;
    for (const SearchResult& video : listing.videos)
        links.append(video.page.value_or(video.id));
    return QString::number(listing.videos.size()) + QStringLiteral(" videos: ") +
           links.join(QStringLiteral(", "));
}

QStringList talkPages(const Resolver::Listing& listing, const SelfTestFixtures& fixtures) {
    // The closing slash asks for something below the talks path, so a link that ends at the path
    // itself is not counted as a talk.
    const QString under = fixtures.talkDomain + fixtures.talksPath + QLatin1Char('/');
    QStringList pages;
    for (const SearchResult& video : listing.videos)
        if (video.page && video.page->contains(under))
            pages.append(*video.page);
    return pages;
}

bool downloadLengthHolds(double length, double limit) {
    // The bounds are exclusive: with a limit of 60, lengths above 57 and below 63 pass.
    return std::abs(length - limit) < 3;
}

bool clipLengthHolds(double length) {
    // Meant for the 20-second clip: it may be up to 1 second short, but almost 12 seconds too
    // long.
    return length >= 19 && length < 32;
}

bool streamLengthHolds(double length, double expected) {
    // Allows less than 2 seconds of difference either way.
    return std::abs(length - expected) < 2;
}

// Takes everything but the model by value and moves it into an object in this coroutine's frame,
// which lasts until the run has finished. The caller has to keep the model alive for that long.
QCoro::Task<> otherSites(PlayerModel& model, SelfTestFixtures fixtures, OtherSitesServices services,
                         Check check) {
    OtherSiteChecks checks(model, std::move(fixtures), std::move(services), std::move(check));
    auto running = checks.run();
    co_await std::move(running);
}

} // namespace orvane::SelfTest
