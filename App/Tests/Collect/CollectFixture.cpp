/*
 * Builds a test fixture around an add-videos sheet whose download queue records each start and
 * then fails it. The constructor rebuilds the player model and view environment around that queue,
 * and the destructor takes everything down in dependency order. A test calls makeSheet() before
 * typeAndSettle() or waitForQuiet(), since both dereference the sheet. The remaining helpers build
 * JSON replies and read back the peek requests that were sent.
 */
#include "CollectFixture.h"

#include "FixtureModelSetup.h"
#include "TaskOutcome.h"

#include <stdexcept>

namespace orvane::testing {

CollectFixture::CollectFixture() {
    downloads =
        std::make_unique<Downloads>(*library, clock,
                                    [this](QString id, Downloads::Quality, std::optional<double>,
                                           std::optional<QString>) -> QCoro::Task<QString> {
                                        startedDownloads.append(id);
                                        // The co_return below is never reached, but it makes this
                                        // lambda a coroutine, so the exception travels in the
                                        // returned task instead of being thrown at the call.
                                        throw std::runtime_error("no downloads here");
                                        co_return QString();
                                    });
    // The shell fixture's model queues nowhere: this one queues downloads.
    env.reset();
    // The environment was built on a reference to the model, so it goes first.
    model.reset();
    auto player = std::make_unique<FakePlayer>();
    // Keep a raw pointer before ownership moves into the model; it is valid only while that model
    // lives.
    fake = player.get();
    PlayerModelSetup setup = fixtureModelSetup(clock, *defaults, *engine, *dash, *hls);
    setup.downloads = downloads.get();
    model = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
    env = std::make_unique<ViewEnvironment>(*model, *library, clock, *defaults, downloads.get());
}

CollectFixture::~CollectFixture() {
    // The sheet refers to both the model and the downloads, so it must go before either.
    sheet.reset();
    settle(0);
    env.reset();
    model.reset();
    downloads.reset();
    settle(0);
}

AddVideosModel& CollectFixture::makeSheet() {
    // A second call replaces the sheet, which leaves earlier references dangling.
    sheet = std::make_unique<AddVideosModel>(*model, *engine, clock, downloads.get());
    return *sheet;
}

void CollectFixture::typeAndSettle(const QString& text) {
    sheet->setText(text);
    advance(std::chrono::milliseconds(AddVideosModel::reparseDelayMs));
    EXPECT_TRUE(waitForQuiet());
}

bool CollectFixture::waitForQuiet() {
    return waitUntil([this] {
        if (sheet->peeking())
            return false;
        // An empty list counts as quiet once peeking has ended.
        for (const AddItem& row : sheet->items()) {
            if (row.isLooking() || std::holds_alternative<AddItem::Waiting>(row.state))
                return false;
        }
        return true;
    });
}

json::Value CollectFixture::listReply(const QString& title, const QStringList& ids,
                                      const QStringList& otherLinks) {
    // Starting from an explicit array keeps "entries" a list even when both inputs are empty.
    json::Value entries = json::Value::array();
    for (const QString& id : ids)
        entries.push_back({{"id", id.toStdString()},
                           {"title", ("Video " + id).toStdString()},
                           {"duration", 300}});
    // These entries follow the ids and carry no id or duration; the link doubles as the title.
    for (const QString& link : otherLinks)
        entries.push_back({{"url", link.toStdString()}, {"title", link.toStdString()}});
    return json::Value{
        {"title", title.toStdString()}, {"channel", "Owner"}, {"entries", std::move(entries)}};
}

json::Value CollectFixture::peekRow(const QString& url, const QString& id, const QString& title,
                                    const char* extractor) {
    return json::Value{{"url", url.toStdString()}, {"extractor", extractor},
                       {"id", id.toStdString()},   {"title", title.toStdString()},
                       {"duration", 120},          {"page", url.toStdString()}};
}

void CollectFixture::catalogue(json::Value links, json::Value ops) {
    writeJson(QStringLiteral("catalogue.json"),
              json::Value{{"links", std::move(links)}, {"ops", std::move(ops)}});
}

std::vector<QStringList> CollectFixture::peekRequests() const {
    // One list per request, so peeks for a and b together, then c, give [[a, b], [c]].
    std::vector<QStringList> requests;
    for (const json::Value& request : sent("peek")) {
        QStringList urls;
        for (const json::Value& url : request.at("urls"))
            urls.append(QString::fromStdString(url.get<std::string>()));
        requests.push_back(urls);
    }
    return requests;
}

} // namespace orvane::testing
