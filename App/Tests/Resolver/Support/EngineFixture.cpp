/*
 * Drives an engine on the fake engine folder from a test. Each request runs as a coroutine that
 * writes its result or error into a shared RequestOutcome, which the test polls through the event
 * loop. SetUp must have made the defaults before makeEngine, and makeEngine must run before a
 * request is sent. Launches and update runs are counted from the lines the fake recorded.
 */
#include "EngineFixture.h"

#include "Library/Log.h"

namespace orvane::testing {
namespace {

// The payload and outcome are taken by value so that they live in the coroutine's frame. The
// engine and the counter are not, so both must outlive the request.
QCoro::Task<> run(Engine& engine, json::Value payload, std::shared_ptr<RequestOutcome> outcome,
                  int* finished) {
    try {
        auto request = engine.request(std::move(payload));
        const QByteArray bytes = co_await request;
        outcome->result = json::parse(bytes);
    } catch (const ResolverError& error) {
        outcome->error = error;
    } catch (...) {
        // Anything else is a fault of the code under test; it must end the
        // wait with itself rather than leave the request looking unfinished.
        outcome->unexpected = std::current_exception();
    }
    // The order is set before done, so a waiter that sees done also sees the final order.
    outcome->order = ++*finished;
    outcome->done = true;
}

} // namespace

int logCount(const QString& text) {
    int count = 0;
    for (const QString& line : Log::tail())
        if (line.size() > 9 && line.mid(9) == text)
            ++count;
    return count;
}

void EngineFixture::SetUp() {
    defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
}

Engine& EngineFixture::makeEngine() {
    // The new engine is created before the fixture lets go of the previous one.
    engine = Engine::create(setup());
    return *engine;
}

void EngineFixture::scriptServer(const json::Value& startup) {
    writeJson(QStringLiteral("fake_engine.json"), startup);
}

void EngineFixture::scriptUpdates(std::initializer_list<json::Value> runs) {
    json::Value list = json::Value::array();
    for (const json::Value& run : runs)
        list.push_back(run);
    writeJson(QStringLiteral("fake_update.json"), json::Value{{"runs", list}});
}

std::size_t EngineFixture::launches() const {
    return records(QStringLiteral("launches.jsonl")).size();
}

std::size_t EngineFixture::updateRuns() const {
    return records(QStringLiteral("updates.jsonl")).size();
}

std::shared_ptr<RequestOutcome> EngineFixture::send(json::Value payload) {
    auto outcome = std::make_shared<RequestOutcome>();
    // The returned task is dropped: a QCoro task starts at once and its coroutine goes on without
    // it.
    run(*engine, std::move(payload), outcome, &finished);
    return outcome;
}

std::shared_ptr<RequestOutcome> EngineFixture::sendFake(const char* op, json::Value fake) {
    return send(json::Value{{"op", op}, {"fake", std::move(fake)}});
}

RequestOutcome EngineFixture::sendAndWait(json::Value payload) {
    auto outcome = send(std::move(payload));
    // A timeout only records a failure, so the outcome may come back with done still false.
    EXPECT_TRUE(waitUntil([&] { return outcome->done; })) << "request never ended";
    if (outcome->unexpected)
        std::rethrow_exception(outcome->unexpected);
    return *outcome;
}

} // namespace orvane::testing
