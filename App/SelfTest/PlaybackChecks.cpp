/*
 * Drives the player model through its features and reports what comes of it, in two stages that
 * share one RunContext. openingChecks stores the resolved metadata in run.video, and
 * playbackChecks with its helpers reads title, duration and id from there, so it has to run first
 * and succeed. The typical step acts on the model, waits for a RunConditions predicate up to a
 * time limit, and then reports the state it finds, so a wait that runs out ends in a failed check
 * and the run goes on. The helpers are awaited one after another because they share one playhead
 * and one caption selection.
 */
#include "SelfTest/PlaybackChecks.h"

#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"
#include "SelfTest/CheckText.h"
#include "SelfTest/RunConditions.h"
#include "SelfTest/SelfTestWait.h"
#include "Shell/PreviewImages.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>

namespace orvane::SelfTest {
namespace {

// Gives 0 both without a size and for an invalid one: a default QSize is -1 by -1, and max lifts
// its height to 0. Callers can therefore compare with 0 alone.
int presentationHeight(const PlayerModel& model) {
    const std::optional<QSize> size = model.player().presentationSize();
    return size ? std::max(0, size->height()) : 0;
}

// Qt also lists hidden top-level widgets, hence the visibility test. The width includes the window
// frame, and 0 means that no window is showing.
int firstWindowWidth() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isWindow() && window->isVisible())
            return window->frameGeometry().width();
    return 0;
}

// Bit rates lose their fraction in kbps, so 2149900 prints as 2149, and a switch rate that is not
// above 0 prints as -1. The address is cut to its last 60 characters and filled in last: a later
// arg would take a percent escape in it, such as %20, for a place marker.
QString accessLogLine(const PlayerAccessEvent& event) {
    const QString uri = event.uri.isEmpty() ? QStringLiteral("-") : event.uri.right(60);
    return QStringLiteral("  access-log: indicated %1kbps switch=%2 uri=%3")
        .arg(qint64(event.indicatedBitrate / 1000))
        .arg(event.switchBitrate > 0 ? qint64(event.switchBitrate / 1000) : qint64(-1))
        .arg(uri);
}

// Needs a current player item, which the caller tests. It takes at least 25 s on an undisturbed
// clock because of the sampling at its end.
QCoro::Task<> streamChecks(RunContext& run) {
    PlayerModel& model = run.model;
    // The result of the wait is dropped on purpose: the height read afterwards decides the check,
    // so a picture that arrives just after the limit still counts.
    auto decoding = wait(run.clock, 5, RunConditions::pictureDecoded(model));
    co_await std::move(decoding);
    const std::optional<QSize> size = model.player().presentationSize();
    run.check(QStringLiteral("video decoding"), presentationHeight(model) > 0,
              QStringLiteral("first rendition %1x%2")
                  .arg(size ? size->width() : 0)
                  .arg(size ? size->height() : 0));

    // The first four events at most; they are information and do not count as checks.
    const std::vector<PlayerAccessEvent> log = model.player().accessLog();
    for (std::size_t i = 0; i < std::min<std::size_t>(4, log.size()); ++i)
        run.reporter.info(accessLogLine(log[i]));

    // The library entry tells which adapter the stream should have come through, and that
    // adapter's last choice proves that it was used. A video without an entry, or with an entry
    // that has no stream, is checked against the HLS rewriter as well, so exactly one of the two
    // checks is reported.
    const std::optional<LibraryEntry> entry = model.library().entry(run.video.id);
    if (entry && entry->stream && entry->stream->dash) {
        const std::optional<QString> choice =
            (run.dash ? *run.dash : DASHSynth::shared()).lastChoice();
        run.check(QStringLiteral("DASH\u2192HLS fallback"), choice.has_value(),
                  choice.value_or(QStringLiteral("synthesizer not used")));
    } else {
        const std::optional<QString> choice =
            (run.hls ? *run.hls : HLSRewriter::shared()).lastChoice();
        run.check(QStringLiteral("HLS start variant"), choice.has_value(),
                  choice.value_or(QStringLiteral("rewriter not used")));
    }

    // 100 samples a quarter of a second apart: 25 s from the first to the line.
    int best = presentationHeight(model);
    // The height read before the loop and those of rounds 0 to 98 make the 100 samples. Round 99
    // only sleeps, so the line below comes 100 x 0.25 = 25 s after the first sample.
    for (int round = 0; round < 100; ++round) {
        // A sleep cut short only takes the next sample sooner.
        auto sleeping = run.clock.sleep(std::chrono::milliseconds(250));
        co_await std::move(sleeping);
        if (round < 99)
            best = std::max(best, presentationHeight(model));
    }
    // The best height is reported without a pass or fail, next to the window width for comparison.
    run.reporter.info(QStringLiteral("ABR reached %1p in 25s (window %2pt wide)")
                          .arg(best)
                          .arg(firstWindowWidth()));
}

// Expects shownBefore to be the captions switch as it was before this call, since the switch is
// turned on here and set back to that value at the end. It may leave the playhead at another
// place.
QCoro::Task<> captionChecks(RunContext& run, bool shownBefore) {
    PlayerModel& model = run.model;
    QStringList tracks;
    for (const CaptionTrack& track : model.captionTracks())
        tracks.append(RunConditions::captionListEntry(track));
    run.reporter.info(QStringLiteral("caption tracks: ") + tracks.join(QStringLiteral(", ")));

    model.setShowCaptions(true);
    // Jumps to the first cue that starts more than 1 s ahead, so the wait need not sit through a
    // silent stretch. At 12.0 s with cues at 12.5 and 15.0, the first fails 12.5 > 13.0 and the
    // seek goes to 15.1, a tenth inside the second cue. With no such cue the playhead stays, and
    // the check depends on a caption showing from there.
    for (const CaptionCue& cue : model.captionCues()) {
        if (cue.start > model.currentTime() + 1) {
            model.seek(cue.start + 0.1);
            break;
        }
    }
    auto showing = wait(run.clock, 3, RunConditions::captionShowing(model));
    const bool shown = co_await std::move(showing);
    const std::optional<CaptionTrack>& track = model.captionTrack();
    QString onScreen = QStringLiteral("-");
    // Works on a copy, as replace changes the string in place. Line breaks become slashes so that
    // the check's detail stays on one line.
    if (model.captionText())
        onScreen = QString(*model.captionText())
                       .replace(QLatin1Char('\n'), QStringLiteral(" / "))
                       .left(60);
    // The arg call binds to the middle literal alone. Track name and caption text are joined on
    // outside it, so a percent sign followed by a digit in them is printed as it stands.
    run.check(
        QStringLiteral("captions"), shown && track && !model.captionCues().empty(),
        (track ? RunConditions::selectedCaptionText(*track) : QStringLiteral("none")) +
            QStringLiteral(" \u00b7 %1 cues \u00b7 on screen: ").arg(model.captionCues().size()) +
            onScreen);
    model.setShowCaptions(shownBefore);
}

// Reports exactly one check on either way out: a failure at once when no storyboard came,
// otherwise the result of fetching one tile.
QCoro::Task<> previewCheck(RunContext& run) {
    PlayerModel& model = run.model;
    const QString name = QStringLiteral("timeline preview (storyboard)");
    auto arriving = wait(run.clock, 20, RunConditions::storyboardArrived(model));
    co_await std::move(arriving);
    if (!model.storyboard()) {
        run.check(name, false, QStringLiteral("no storyboard after resolving"));
        co_return;
    }
    // A copy, so that the tile request and the texts after the suspension use the same storyboard
    // even if the model's changes meanwhile.
    const Storyboard storyboard = *model.storyboard();
    PreviewImages& previews = run.previews ? *run.previews : PreviewImages::shared();
    // Asks for the tile at 10 minutes, or at the middle of a video shorter than 20: 3600 s gives
    // 600, 300 s gives 150. The position thus lies inside the video whatever its length.
    auto fetching = previews.tile(storyboard, std::min(600.0, run.video.duration / 2));
    const std::optional<QImage> image = co_await std::move(fetching);
    // The picture must have exactly the size of one tile; a whole sheet or a wrongly cut piece
    // fails here.
    const bool pass =
        image && image->width() == storyboard.width && image->height() == storyboard.height;
    run.check(name, pass,
              QStringLiteral("%1x%2 tiles, %3 to a sheet, %4 sheets, one every %5s \u00b7 got %6")
                  .arg(storyboard.width)
                  .arg(storyboard.height)
                  .arg(storyboard.rows * storyboard.columns)
                  .arg(storyboard.sheets.size())
                  .arg(fixed(storyboard.secondsPerTile, 1),
                       image ? RunConditions::tileSizeText(*image) : QStringLiteral("nothing")));
}

// Selects a German translation, checks it and puts the earlier selection back. The language code
// has to match the prefix that RunConditions::translatedCaptions looks for; change both together.
QCoro::Task<> translationCheck(RunContext& run, bool shownBefore) {
    PlayerModel& model = run.model;
    // Copied before the translation is requested, because that request changes the model's
    // selected track.
    const std::optional<CaptionTrack> trackBefore = model.captionTrack();
    model.translateCaptions(QStringLiteral("de"));
    auto translating = wait(run.clock, 15, RunConditions::translatedCaptions(model));
    const bool translated = co_await std::move(translating);
    const std::vector<CaptionCue>& cues = model.captionCues();
    // At least 21 target languages are required. The sample is the sixth cue, and the size test
    // keeps the index in range: with five cues or fewer the quotes stay empty.
    run.check(QStringLiteral("translated captions"), translated && model.translatable().size() > 20,
              (model.captionTrack() ? model.captionTrack()->name : QStringLiteral("-")) +
                  QStringLiteral(" \u00b7 %1 cues \u00b7 %2 languages \u00b7 \u201c%3\u201d")
                      .arg(cues.size())
                      .arg(model.translatable().size())
                      .arg(cues.size() >= 6 ? cues[5].text.left(40) : QString()));
    // With no track selected before, there is nothing to select again and the translation stays.
    // The switch is set last, so its earlier value holds whatever the track changes do to it.
    if (trackBefore)
        model.selectCaptionTrack(*trackBefore);
    model.setShowCaptions(shownBefore);
}

// Starts the loading itself. Unavailable comments end the wait early instead of using up the 30 s,
// so the state must be compared with ready again; an empty list fails too.
QCoro::Task<> commentsCheck(RunContext& run) {
    PlayerModel& model = run.model;
    model.loadComments();
    auto loading = wait(run.clock, 30, RunConditions::commentsSettled(model));
    const bool settled = co_await std::move(loading);
    const std::vector<Comment>& comments = model.comments();
    run.check(QStringLiteral("comments"),
              settled && model.commentsState() == TranscriptState::ready && !comments.empty(),
              QStringLiteral("%1 comments \u00b7 %2 timeline marks \u00b7 top: \u201c%3\u201d")
                  .arg(comments.size())
                  .arg(model.commentMarks().size())
                  .arg(comments.empty() ? QString() : comments.front().text.left(40)));
}

} // namespace

// Does not wait for anything: call it when resolving has ended, with run.start taken before the
// link was opened. The caller should go on to playbackChecks only when this returns true, as
// run.video is otherwise left unchanged.
bool openingChecks(RunContext& run) {
    PlayerModel& model = run.model;
    const bool muted = model.player().isMuted();
    run.check(QStringLiteral("muted"), muted,
              QStringLiteral("player.isMuted=") +
                  (muted ? QStringLiteral("true") : QStringLiteral("false")));

    // Passing takes both an available engine and a version it reports. The location is only part
    // of the text and does not influence the result.
    const std::optional<QString> version = run.engine.version();
    run.check(QStringLiteral("bundled engine"), run.engine.isAvailable() && version.has_value(),
              run.engine.paths()
                  ? RunConditions::engineLocationText(version, run.engine.paths()->dir)
                  : QStringLiteral("not bundled (CLI fallback)"));

    const bool resolved = model.meta().has_value();
    // The detail is the model's error if there is one, else the seconds since run.start, so the
    // time includes whatever ran between resolving and this line.
    run.check(QStringLiteral("resolve"), resolved,
              model.error() ? *model.error()
                            : fixed(run.clock.now().secondsSince(run.start), 2) + QLatin1Char('s'));
    if (resolved)
        run.video = *model.meta();
    return resolved;
}

QCoro::Task<> playbackChecks(RunContext& run) {
    PlayerModel& model = run.model;
    run.reporter.info(QStringLiteral("video: ") + run.video.title + QStringLiteral(" (") +
                      fmtTime(run.video.duration) + QLatin1Char(')'));

    auto starting = wait(run.clock, 20, RunConditions::playbackStarts(model));
    const bool started = co_await std::move(starting);
    // Kept for the groups that follow. It is stored even when the wait ran out, and then holds
    // wherever the playhead was.
    run.playbackStart = model.currentTime();
    run.check(
        QStringLiteral("playback starts"), started,
        QStringLiteral("time-to-play %1s from click, t=%2")
            .arg(fixed(run.clock.now().secondsSince(run.start), 2), fixed(run.playbackStart, 1)));

    // Without a player item the decoding and adapter checks are left out rather than failed, and
    // the 25 s of sampling are saved.
    if (model.player().currentItem()) {
        auto streams = streamChecks(run);
        co_await std::move(streams);
    }

    // Chapters and heat map come from the metadata kept at resolving, so no wait is needed. A
    // video that has none fails these checks; the run's link must point to one that has both.
    run.check(QStringLiteral("chapters"), !run.video.chapters.empty(),
              QString::number(run.video.chapters.size()));
    run.check(QStringLiteral("heatmap"), !run.video.heatmap.empty(),
              QStringLiteral("%1 points").arg(run.video.heatmap.size()));

    // The wait ends on ready and on unavailable alike, but only ready passes.
    auto transcribing = wait(run.clock, 15, RunConditions::transcriptSettled(model));
    const bool settled = co_await std::move(transcribing);
    run.check(QStringLiteral("transcript"),
              settled && model.transcriptState() == TranscriptState::ready,
              QStringLiteral("%1 lines").arg(model.transcript().size()));

    // Read before captionChecks turns captions on, and handed to translationCheck too, so both
    // restore the same value.
    const bool shownBefore = model.showCaptions();
    auto captions = captionChecks(run, shownBefore);
    co_await std::move(captions);

    // No result is kept, since the list itself decides below; an empty one fails with an empty
    // detail.
    auto segmenting = wait(run.clock, 5, RunConditions::segmentsArrived(model));
    co_await std::move(segmenting);
    QStringList segments;
    for (const SkipSegment& segment : model.segments())
        segments.append(RunConditions::segmentText(segment));
    run.check(QStringLiteral("sponsorblock (hash-prefix)"), !model.segments().empty(),
              segments.join(QStringLiteral(", ")));

    QStringList audio;
    for (const PlayerAudioOption& option : model.audioOptions())
        audio.append(PlayerModel::audioDisplayName(option));
    // Having options is enough to pass; a missing selection only shows as a dash in the text.
    const std::optional<PlayerAudioOption>& selected = model.selectedAudio();
    run.check(QStringLiteral("audio tracks"), !model.audioOptions().empty(),
              RunConditions::audioTracksText(
                  audio, selected ? std::optional(PlayerModel::audioDisplayName(*selected))
                                  : std::nullopt));

    auto preview = previewCheck(run);
    co_await std::move(preview);
    auto translation = translationCheck(run, shownBefore);
    co_await std::move(translation);
    auto comments = commentsCheck(run);
    co_await std::move(comments);
}

} // namespace orvane::SelfTest
