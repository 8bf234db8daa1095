/*
 * Checks two things that depend on the outside world: playing a current live stream, and updating
 * the engine. The first takes a stream from a listing, opens it in the shared player model and
 * measures how far playback is behind; the second updates the engine, compares its versions and
 * resolves the run's video again. Errors from the listing or the update become failed check lines.
 */
#include "SelfTest/LiveUpdateChecks.h"

#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"
#include "Resolver/Listings.h"
#include "Resolver/Resolution.h"
#include "SelfTest/CheckText.h"
#include "SelfTest/RunConditions.h"
#include "SelfTest/SelfTestWait.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvane::SelfTest {
namespace {} // namespace

QString liveListingLink() {
    return QStringLiteral("https://www.youtube.com/results?search_query=news&sp=EgJAAQ%3D%3D");
}

// Anything but a JSON object with a text under "version" gives "?": a broken reply does, and so
// does {"version": 3}.
QString replyVersion(const QByteArray& reply) {
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    return document.isObject() && version.isString() ? version.toString() : QStringLiteral("?");
}

QCoro::Task<> liveCheck(RunContext& run) {
    const QString name = QStringLiteral("live stream");
    PlayerModel& model = run.model;
    Resolver::Listing listing;
    std::exception_ptr failure;
    try {
        auto listing_ = Resolver::list(liveListingLink(), 8, run.engine);
        listing = co_await std::move(listing_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run.check(name, false, errorText(failure));
        co_return;
    }
    if (listing.videos.empty()) {
        run.check(name, false, QStringLiteral("no live stream found"));
        co_return;
    }
    const SearchResult row = listing.videos.front();
    // Read before the stream is opened, because opening may itself add an entry. Only an entry
    // that was not there before is removed at the end.
    const bool wasNew = !model.library().entry(row.id).has_value();
    auto opening = model.open(row.id);
    co_await std::move(opening);
    auto waiting = wait(run.clock, 30, RunConditions::liveWindowOpen(model));
    const bool open = co_await std::move(waiting);
    const auto [lower, upper] = model.liveWindow();
    const double behind = model.behindLive();
    // The window must have opened in time, the model must report a live stream, and playback must
    // be less than 90 seconds behind: 75 passes, 90 does not.
    run.check(
        name, open && model.isLive() && behind < 90,
        QStringLiteral("%1 \u00b7 window %2 \u00b7 %3s behind live")
            .arg(row.title.left(40), fmtDuration(upper - lower), QString::number(behind, 'f', 0)));
    if (model.isPlaying())
        model.togglePlay();
    if (wasNew)
        model.library().remove(row.id);
}

QCoro::Task<> engineUpdateCheck(RunContext& run, QString channel) {
    const QString name = QStringLiteral("engine update (") + channel + QLatin1Char(')');
    const QString before = run.engine.version().value_or(QStringLiteral("?"));
    Engine::UpdateResult result;
    QString after;
    std::exception_ptr failure;
    try {
        auto updating = run.engine.update(channel);
        result = co_await std::move(updating);
        // The new version is asked of the engine itself after the update, so the comparison rests
        // on what the running engine answers.
        auto asking = run.engine.request(json::Value{{"op", "version"}});
        const QByteArray reply = co_await std::move(asking);
        after = replyVersion(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run.check(name, false, errorText(failure));
        co_return;
    }
    // Resolving has its own try block, so that a failure here still leaves both versions in the
    // reported detail.
    bool resolved = false;
    try {
        auto resolving = Resolver::resolve(run.video.id, run.engine);
        co_await std::move(resolving);
        resolved = true;
    } catch (...) {
        resolved = false;
    }
    // An engine that was already up to date does not pass: the update must report a change, and
    // the version must differ from the one before.
    run.check(name, result.updated && after != before && resolved,
              before + QStringLiteral(" \u2192 ") + after +
                  QStringLiteral(", resolve after restart: ") +
                  (resolved ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace orvane::SelfTest
