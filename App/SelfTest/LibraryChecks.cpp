/*
 * Drives the running player, its library and the download queue through a fixed sequence of
 * checks, awaiting the asynchronous ones in turn and reporting through run.check. The checks share
 * one PlayerModel, so playback rate, mode and position carry over from one to the next, and
 * changing their order changes what the later ones start from. A check that fails does not end the
 * sequence: errors thrown by the search and the playlist listing are caught and become failed
 * lines. Checks that change the library first note what was there or keep the id they created, so
 * that they can take back their own change.
 */
#include "SelfTest/LibraryChecks.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/LinkKind.h"
#include "Resolver/Listings.h"
#include "SelfTest/CheckText.h"
#include "SelfTest/DownloadChecks.h"
#include "SelfTest/RunConditions.h"
#include "SelfTest/SelfTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::SelfTest {
namespace {

using namespace std::chrono_literals;

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<> pause(Clock& clock, std::chrono::milliseconds duration) {
    // A pause cut short goes on at once.
    auto sleeping = clock.sleep(duration);
    co_await std::move(sleeping);
}

// The exception is stored and reported after the try block, so a failed search gives one failed
// line with the error's text and never reaches the evaluation of the results below.
QCoro::Task<> searchCheck(RunContext& run, QString words) {
    const QString name = QStringLiteral("search: over 20 min");
    const Date started = run.clock.now();
    std::vector<SearchResult> results;
    std::exception_ptr failure;
    try {
        auto searching = Resolver::search(words, Resolver::SearchLength::long_, false, run.engine);
        results = co_await std::move(searching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run.check(name, false, errorText(failure));
        co_return;
    }
    // Results without a duration are passed over here. The first known duration is compared with
    // itself, later ones with the smallest so far: 1500, none and 1300 give 1300. When no result
    // has a duration, the detail shows the time 0.
    std::optional<double> shortest;
    for (const SearchResult& result : results)
        if (result.duration)
            shortest = std::min(shortest.value_or(*result.duration), *result.duration);
    // A result without a duration may be short: it counts against the check.
    run.check(
        name, !results.empty() && RunConditions::shortResults(results).empty(),
        QStringLiteral("%1 results in %2s, shortest %3")
            .arg(results.size())
            .arg(fixed(run.clock.now().secondsSince(started), 1), fmtTime(shortest.value_or(0))));
}

// Uses the channel link of the resolved video and falls back to the one stored in the library
// entry. Without either there is nothing to follow, and the check fails at once.
QCoro::Task<> followCheck(RunContext& run) {
    const QString name = QStringLiteral("follow channel");
    Library& library = run.model.library();
    std::optional<QString> link = run.video.channelURL;
    if (!link)
        if (const std::optional<LibraryEntry> entry = library.entry(run.video.id))
            link = entry->meta.channelURL;
    if (!link) {
        run.check(name, false, QStringLiteral("no channel link after resolving"));
        co_return;
    }
    const QString key = Library::channelKey(*link);
    // Noted before anything changes: it decides both whether to follow now and whether to unfollow
    // at the end, so a channel that was already followed stays followed.
    const bool wasFollowing = library.isFollowing(link);
    if (!wasFollowing)
        library.follow(*link, run.video.channel);
    // The refresh has to finish before the channel is read back, because the check judges the
    // video list and the checked time found in the library afterwards.
    auto refreshing = run.model.refreshChannel(key);
    co_await std::move(refreshing);

    const std::optional<FollowedChannel> channel = library.channel(key);
    // Three videos are too few and four are enough, but only together with a checked time. A
    // channel missing from the library fails and shows as "-" with 0 videos.
    const bool pass = channel && channel->videos.size() >= 4 && channel->checked.has_value();
    run.check(name, pass,
              QStringLiteral("%1 \u00b7 %2 latest videos \u00b7 %3 new")
                  .arg(channel ? channel->name : QStringLiteral("-"))
                  .arg(channel ? channel->videos.size() : 0)
                  .arg(channel ? library.newVideos(*channel).size() : 0));
    if (!wasFollowing)
        library.unfollow(key);
}

// Steps one chapter on, then doubles the rate. Both waits drop their result, and the pass is
// decided from the model's state afterwards.
QCoro::Task<> chapterAndRateChecks(RunContext& run) {
    PlayerModel& model = run.model;
    model.nextChapter();
    // The target is worked out from run.playbackStart, not from the current position, so playback
    // must still be in the chapter it started in when this check runs.
    const double target = RunConditions::nextChapterTarget(run.video.chapters, run.playbackStart);
    auto stepping = wait(run.clock, 3, RunConditions::near(model, target));
    co_await std::move(stepping);
    const double now = model.currentTime();
    const std::optional<Chapter> chapter = model.chapter(now);
    // Less than two seconds either way counts as arrived: for a target of 120, a position of 121.5
    // passes and 122 does not.
    run.check(QStringLiteral("next chapter"), std::abs(now - target) < 2,
              QStringLiteral("\u2192 ") + fmtTime(now) + QLatin1Char(' ') +
                  (chapter ? chapter->title : QString()));

    // The rate stays at 2 when this check ends. skipCheck sets it back to 1 only if it finds a
    // segment; playbackBehindLibraryChecks does so in every case.
    model.setRate(2);
    auto speeding = wait(run.clock, 3, RunConditions::doubleSpeed(model));
    co_await std::move(speeding);
    run.check(QStringLiteral("2\u00d7 speed"), RunConditions::doubleSpeed(model)(),
              QStringLiteral("remaining at 2\u00d7: ") + fmtDuration(model.remainingAtRate()));
}

// A video without a suitable segment gives no line at all, neither passed nor failed.
QCoro::Task<> skipCheck(RunContext& run) {
    PlayerModel& model = run.model;
    const std::optional<SkipSegment> segment = RunConditions::skippableSegment(model.segments());
    if (!segment)
        co_return;
    model.setRate(1);
    const Date seekStart = run.clock.now();
    // Playback has to run into the segment for the skip to be automatic, so the seek lands three
    // seconds ahead of it: for a segment starting at 100, at 97.
    model.seek(segment->start - 3);
    // This wait only feeds the timing line below. Whether the check passes depends on the second
    // wait, which looks for the segment's end.
    auto playing = wait(run.clock, 10, RunConditions::playingAfterDeepSeek(model, segment->start));
    co_await std::move(playing);
    run.reporter.info(QStringLiteral("deep seek to ") + fmtTime(segment->start - 3) +
                      QStringLiteral(" playing after ") +
                      fixed(run.clock.now().secondsSince(seekStart), 2) + QLatin1Char('s'));
    auto skipping = wait(run.clock, 12, RunConditions::skipped(model, segment->end));
    const bool skipped = co_await std::move(skipping);
    run.check(QStringLiteral("auto-skip ") + segment->category, skipped,
              QStringLiteral("now ") + fmtTime(model.currentTime()) + QStringLiteral(", toast: ") +
                  (model.toast() ? model.toast()->text : QStringLiteral("-")));
}

// Lets playback run into the end of the current chapter with the stop switched on. Without a
// chapter end at the current position it reports nothing.
QCoro::Task<> chapterEndCheck(RunContext& run) {
    PlayerModel& model = run.model;
    const std::optional<double> end = RunConditions::chapterEnd(model, model.currentTime());
    if (!end)
        co_return;
    // With a boundary at 300, playback resumes at 297.5, which leaves it well within the
    // ten-second wait even at normal speed. The stop is switched on after the seek, so that it
    // applies to the new position.
    model.seek(*end - 2.5);
    model.setPauseAtChapterEnd(true);
    // togglePlay flips the state, so it is called only when playback stands still; calling it
    // regardless would pause a playing video, and the boundary would not be reached.
    if (!model.isPlaying())
        model.togglePlay();
    auto pausing = wait(run.clock, 10, RunConditions::pausedAtChapterEnd(model, *end));
    const bool paused = co_await std::move(pausing);
    run.check(QStringLiteral("pause at chapter end"), paused,
              QStringLiteral("paused at ") + fmtTime(model.currentTime()) +
                  QStringLiteral(" (boundary ") + fmtTime(*end) + QLatin1Char(')'));
    model.togglePlay();
}

// Toggles a bookmark on and off, then adds one that stays, as the saved entry is checked for it.
void bookmarkChecks(RunContext& run) {
    PlayerModel& model = run.model;
    model.toggleBookmark();
    const bool added = model.bookmarkHere().has_value();
    model.toggleBookmark();
    // The whole bookmark list must be empty, not just the current position, so this passes only on
    // a video that had no other bookmarks.
    const bool removed = !model.bookmarkHere() && model.bookmarks().empty();
    run.check(QStringLiteral("bookmark toggles off"), added && removed,
              QStringLiteral("added: ") + yesNo(added) + QStringLiteral(", removed again: ") +
                  yesNo(removed));

    model.addBookmark();
    // The position is written before the entry is read, since the check needs a stored position
    // above 0.
    model.persistPosition();
    const std::optional<LibraryEntry> entry = model.library().entry(run.video.id);
    run.check(QStringLiteral("bookmark + resume saved"),
              entry && !entry->bookmarks.empty() && entry->position > 0,
              QStringLiteral("position ") + fmtTime(entry ? entry->position : 0) +
                  QStringLiteral(", %1 bookmarks").arg(entry ? entry->bookmarks.size() : 0));
}

void librarySavedCheck(RunContext& run) {
    Library& library = run.model.library();
    const QStringList only{run.video.id};
    // Six characters of a random UUID keep the names of repeated runs apart. The check itself
    // finds the collection by its id, not by its name.
    const QUuid collection = library.createCollection(
        QStringLiteral("Self-test ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6));
    library.addToCollection(only, collection);
    library.addToEnd(only);
    // What follows is judged on the copy returned by roundTrip, not on the library's current
    // state; without a copy the check fails with 0 collections and 0 in Up Next.
    const std::optional<Organization> reread = library.roundTrip();
    bool pass = false;
    if (reread) {
        const auto& collections = reread->collections;
        const auto ours = std::find_if(
            collections.begin(), collections.end(),
            [&collection](const VideoCollection& each) { return each.id == collection; });
        // The new collection must hold exactly this video, the video must be last in Up Next, and
        // Watch Later must still be the first collection.
        pass = ours != collections.end() && ours->videos == only && !reread->upNext.isEmpty() &&
               reread->upNext.back() == run.video.id && !collections.empty() &&
               collections.front().id == Library::watchLaterID();
    }
    run.check(QStringLiteral("library saved"), pass,
              QStringLiteral("%1 collections, Up Next %2")
                  .arg(reread ? reread->collections.size() : 0)
                  .arg(reread ? reread->upNext.size() : 0));
    // Only the collection goes here. The video stays in Up Next until playbackBehindLibraryChecks
    // removes it.
    library.deleteCollection(collection);
}

QCoro::Task<> playbackBehindLibraryChecks(RunContext& run) {
    PlayerModel& model = run.model;
    if (!model.isPlaying())
        model.togglePlay();
    model.setMode(AppMode::library);
    model.setPage(LibraryPage::home());
    // Two seconds let the change of page settle before the first reading; the position must then
    // grow over the next 1.5 seconds, for instance from 40.0 to 41.5 at normal speed.
    auto first = pause(run.clock, 2s);
    co_await std::move(first);
    const double before = model.currentTime();
    auto second = pause(run.clock, 1500ms);
    co_await std::move(second);
    const double after = model.currentTime();
    run.check(QStringLiteral("library mode keeps playing"), model.isPlaying() && after > before,
              QStringLiteral("t %1 \u2192 %2").arg(fixed(before, 1), fixed(after, 1)));

    const QString id = run.video.id;
    model.setMode(AppMode::player);
    // The playing video is queued as its own successor, so reaching its end should start it again
    // without needing a second video.
    model.library().playNext({id});
    model.setRate(1);
    // A video of 600 seconds continues at 596, so at rate 1 the end comes after about four
    // seconds, inside the 20-second wait.
    model.seek(run.video.duration - 4);
    if (!model.isPlaying())
        model.togglePlay();
    auto ending = wait(run.clock, 20, RunConditions::playedFromUpNext(model, id));
    const bool playedOn = co_await std::move(ending);
    const std::optional<LibraryEntry> entry = model.library().entry(id);
    run.check(QStringLiteral("up next plays at the end"), playedOn,
              QStringLiteral("now ") + fmtTime(model.currentTime()) +
                  QStringLiteral(", finished: ") + yesNo(entry && entry->finished));
    model.library().removeFromUpNext({id});
}

QCoro::Task<> playlistCheck(RunContext& run, QString playlist) {
    const QString name = QStringLiteral("playlist lookup");
    const Date started = run.clock.now();
    Resolver::Listing listing;
    std::exception_ptr failure;
    try {
        auto listing_ = Resolver::list(playlist, 50, run.engine);
        listing = co_await std::move(listing_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run.check(name, false, errorText(failure));
        co_return;
    }
    run.check(name, !listing.videos.empty(),
              QStringLiteral("\u201c%1\u201d \u00b7 %2 videos in %3s")
                  .arg(listing.title)
                  .arg(listing.videos.size())
                  .arg(fixed(run.clock.now().secondsSince(started), 1)));
}

// Compares the classification of four fixed texts with the expected kinds. The plain words must
// give no kind at all, and one mismatch fails the whole check.
void linkKindsCheck(RunContext& run, const LibraryCheckInputs& inputs) {
    using Resolver::LinkKind;
    const std::pair<QString, std::optional<LinkKind>> expected[] = {
        {inputs.shortLink(), LinkKind::video(inputs.fixtureVideo)},
        {inputs.channelHandle, LinkKind::list(inputs.channelHandle)},
        {inputs.watchLinkWithList(),
         LinkKind::videoInList(inputs.fixtureVideo, Resolver::playlistURL(inputs.madeUpList))},
        {inputs.plainWords, std::nullopt},
    };
    const bool pass = std::all_of(std::begin(expected), std::end(expected), [](const auto& each) {
        return Resolver::classify(each.first) == each.second;
    });
    run.check(QStringLiteral("link kinds"), pass, QString());
}

// Starts a download of the run's video, cancels it and checks that the library, the queue and the
// folder show a cancelled download, not a failed or finished one.
QCoro::Task<> downloadQueueCheck(RunContext& run, Downloads& downloads) {
    const QString id = run.video.id;
    Library& library = run.model.library();
    downloads.request(id);
    auto starting = wait(run.clock, 15, RunConditions::downloadRunning(downloads, id));
    const bool started = co_await std::move(starting);
    // Gives the transfer two seconds to get going, so that the cancel meets a download at work and
    // not one that has barely begun.
    auto settling = pause(run.clock, 2s);
    co_await std::move(settling);
    downloads.cancel(id);
    auto stopping = wait(run.clock, 30, RunConditions::downloadStopped(downloads, id));
    const bool cancelled = co_await std::move(stopping);

    const std::optional<LibraryEntry> entry = library.entry(id);
    const QString file = QDir(Downloads::folder()).filePath(Downloads::filename(run.video));
    const bool fileLeft = QFileInfo::exists(file);
    // A cancel must leave the video among the declined ones, with no recorded download, no failure
    // and no file under its name. A download that finished first therefore fails the check.
    const bool pass = started && cancelled && library.declined().contains(id) &&
                      !(entry && entry->download) && !downloads.failed().contains(id) && !fileLeft;
    run.check(QStringLiteral("download queue"), pass,
              downloadQueueDetail(started, cancelled, fileLeft));
    // A download that finished before the cancel would make the later
    // groups start from a downloaded video: it goes, as does a file left in
    // the download folder under the video's name.
    if (entry && entry->download)
        downloads.trash(id);
    else if (fileLeft && isInside(Downloads::folder(), file))
        QFile::remove(file);
    // Neither asked for nor declined any more.
    library.request(id);
    library.fulfilled(id);
}

} // namespace

QString downloadQueueDetail(bool started, bool cancelled, bool fileLeft) {
    return QStringLiteral("started: ") + yesNo(started) + QStringLiteral(", cancelled: ") +
           yesNo(cancelled) +
           (fileLeft ? QStringLiteral(", file left") : QStringLiteral(", no file left"));
}

// inputs is taken by value, so the coroutine keeps its own copy across suspensions. run and
// downloads are references and must outlive the task.
QCoro::Task<> libraryChecks(RunContext& run, Downloads& downloads, LibraryCheckInputs inputs) {
    auto searching = searchCheck(run, inputs.searchWords);
    co_await std::move(searching);
    auto following = followCheck(run);
    co_await std::move(following);
    auto chapters = chapterAndRateChecks(run);
    co_await std::move(chapters);
    auto skipping = skipCheck(run);
    co_await std::move(skipping);
    auto stopping = chapterEndCheck(run);
    co_await std::move(stopping);
    bookmarkChecks(run);
    librarySavedCheck(run);
    auto behind = playbackBehindLibraryChecks(run);
    co_await std::move(behind);
    auto listing = playlistCheck(run, inputs.playlist);
    co_await std::move(listing);
    linkKindsCheck(run, inputs);
    auto queue = downloadQueueCheck(run, downloads);
    co_await std::move(queue);
}

} // namespace orvane::SelfTest
