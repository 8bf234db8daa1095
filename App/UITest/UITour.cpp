/*
 * Drives the player through a fixed series of states and takes a named screenshot at each, in an
 * order where later shots build on earlier ones: the empty window, the add sheet, a search, the
 * video while it opens, then the hover tips. The first stations end with the video open and
 * captions switched on, and laterStations continues from there on the same UITourRun. Steps with
 * nothing to await get a fixed pause, others poll a condition of the model.
 */
#include "UITest/UITour.h"

#include "Player/PlayerModel.h"
#include "SelfTest/SelfTestFixtures.h"
#include "SelfTest/SelfTestRun.h"
#include "Shell/HoverTipDebug.h"
#include "UITest/UITourRun.h"
#include "UITest/UITourShot.h"
#include "UITest/UITourStations.h"
#include "UITest/ViewLookup.h"

#include <QDir>
#include <QTimer>
#include <memory>

namespace orvane::UITour {

namespace {

// The hover tips of three player controls, shown as if hovered.
const char* const forcedTips[] = {
    "Previous chapter (P)",
    "Bookmark this moment (B)",
    "Full screen: just the video (F, or double-click it)",
};

const QString searchQuery = QStringLiteral("Grace Hopper computers");
const QString shortLinkOrigin = QStringLiteral("https://youtu.be");

// A playlist, then the toured video in the site's short-link form (the
// whole link when no video id can be taken from it).
QString addText(const SelfTestFixtures& fixtures, const QString& url) {
    const std::optional<QString> id = PlayerModel::videoID(url);
    return fixtures.playlist + QLatin1Char('\n') + shortLinkOrigin + QLatin1Char('/') +
           id.value_or(url);
}

// The parameters are copies because the coroutine outlives the timer callback that starts it. The
// flag is shared, so it exists as long as either side still needs it; the model must outlive the
// opening.
QCoro::Task<> openUntilDone(PlayerModel* model, QString url, std::shared_ptr<bool> done) {
    auto opening = model->open(std::move(url));
    co_await std::move(opening);
    *done = true;
}

QCoro::Task<> shootIn(UITourRun& run, QString name, QWidget* window = nullptr) {
    auto shot = shoot(run.context, name, window);
    co_await std::move(shot);
}

QCoro::Task<> firstStations(UITourRun& run, QString url) {
    PlayerModel& model = run.model;
    const SelfTestFixtures fixtures = SelfTestFixtures::load(run.context.environment);

    auto step1 = shootIn(run, QStringLiteral("01-empty"));
    co_await std::move(step1);

    model.submit(addText(fixtures, url));
    auto step2 = run.pause(8000);
    co_await std::move(step2);
    // The window is looked up after the pause, so a sheet that opened in the meantime is the one
    // shot; without one, the main window is.
    auto step3 = shootIn(run, QStringLiteral("02-add-videos"), UITest::sheetOr(run.main));
    co_await std::move(step3);
    model.setShowAdd(false);
    auto step4 = run.pause(800);
    co_await std::move(step4);

    model.submit(fixtures.talksListing);
    // Nothing is polled here: the shot shows whatever has been loaded after 22 s.
    auto step5 = run.pause(22000);
    co_await std::move(step5);
    auto step6 = shootIn(run, QStringLiteral("02-add-page"), UITest::sheetOr(run.main));
    co_await std::move(step6);
    model.setShowAdd(false);
    auto step7 = run.pause(500);
    co_await std::move(step7);

    auto searching = model.search(searchQuery);
    co_await std::move(searching);
    auto step8 = shootIn(run, QStringLiteral("03-search"));
    co_await std::move(step8);

    // The open runs as its own posted task, so the shot catches the video
    // while it is being opened.
    auto opened = std::make_shared<bool>(false);
    // With the model as context object, the callback is dropped if the model is destroyed first.
    // The delay of 0 runs it on a later turn of the event loop, once shootIn below gives control
    // back.
    QTimer::singleShot(0, &model, [&model, url, opened] { openUntilDone(&model, url, opened); });
    auto step9 = shootIn(run, QStringLiteral("03-loading"));
    co_await std::move(step9);
    // The flag is set when open() finishes, whether or not it succeeded, so the tips are never
    // shot during the opening.
    while (!*opened) {
        auto step10 = run.pause(100);
        co_await std::move(step10);
    }

    for (const char* tip : forcedTips) {
        const QString text = QString::fromUtf8(tip);
        HoverTipDebug::shared().setForced(text);
        // The first four letters name the shot: "Previous chapter (P)" gives "03-tip-prev". A new
        // tip must differ from the others within them, or two shots share a name.
        auto step11 = shootIn(run, QStringLiteral("03-tip-") + text.left(4).toLower());
        co_await std::move(step11);
    }
    // Without this the last tip would stay forced in the shots that follow.
    HoverTipDebug::shared().setForced(std::nullopt);

    // Three waits in sequence, for playback past 1 s, a ready transcript and its segments. Their
    // outcome is not tested, so the tour goes on with whatever was reached.
    auto step12 =
        run.waitUntil(20, [&model] { return model.isPlaying() && model.currentTime() > 1.0; });
    co_await std::move(step12);
    auto step13 =
        run.waitUntil(15, [&model] { return model.transcriptState() == TranscriptState::ready; });
    co_await std::move(step13);
    auto step14 = run.waitUntil(5, [&model] { return !model.segments().empty(); });
    co_await std::move(step14);

    // Must be read before captions are switched on, or the earlier setting is lost.
    run.captionsWere = model.showCaptions();
    model.setShowCaptions(true);
    // At 12.0 s the limit is 13.0: a cue starting at 12.5 is passed over and one at 14.0 leads to
    // a seek to 14.1, just inside the cue. Without a later cue the position stays.
    const double after = model.currentTime() + 1.0;
    for (const CaptionCue& cue : model.captionCues()) {
        if (cue.start > after) {
            model.seek(cue.start + 0.1);
            break;
        }
    }
}

} // namespace

std::optional<QString> requestedDir(const QStringList& arguments, const EnvironmentLookup& env) {
    return startRequests::uiTourDir(arguments, env);
}

std::optional<QString> requestedDir(const TourContext& context) {
    return requestedDir(context.arguments, context.environment);
}

QCoro::Task<> run(PlayerModel& model, QString url, TourContext context) {
    model.setIsMuted(true);
    context.print(QStringLiteral("tour start"));
    const std::optional<QString> folder = requestedDir(context);
    if (!folder)
        co_return;
    // An empty folder name stands for the working directory, which mkpath is given as a dot.
    QDir().mkpath(folder->isEmpty() ? QStringLiteral(".") : *folder);

    // The context is moved from here on, so the folder had to be read from it earlier.
    UITourRun tour(model, std::move(context), *folder);
    tour.main = UITest::mainWindow();
    tour.appearance.set(UITourAppearance::Kind::light);
    auto step15 = firstStations(tour, std::move(url));
    co_await std::move(step15);
    auto rest = laterStations(tour);
    co_await std::move(rest);
}

StartModeRunners::Runner runner(TourContext context) {
    // run() takes its own copy of the context, and nothing captured is used after the wait, so the
    // closure need not outlive the tour.
    return [context](PlayerModel& model, QString url) -> QCoro::Task<> {
        auto touring = run(model, std::move(url), context);
        co_await std::move(touring);
    };
}

} // namespace orvane::UITour
