/*
 * Builds a temporary engine folder out of links to the system's Python and one fake script, then
 * talks to that script through files. The test writes JSON that tells the fake how to answer, and
 * reads back the JSON lines it recorded. Answers gather in one catalogue held in memory, which is
 * written out again in full after each change.
 */
#include "FakeEngineFolder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// Lays out under root the engine folder and the folders the engine is given.
void layOut(const QTemporaryDir& root, const QString& engineDir) {
    // The assertions sit in a void function because GoogleTest's fatal ones return from where they
    // stand, which a constructor does not allow.
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(engineDir + QStringLiteral("/python/bin")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("tmp"))));
    const QString fake = QStringLiteral(ORVANE_FIXTURES_DIR "/fake_engine.py");
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"),
                            engineDir + QStringLiteral("/python/bin/python3")));
    // One script serves under both names, as the resolver and as the updater.
    ASSERT_TRUE(QFile::link(fake, engineDir + QStringLiteral("/resolverd.py")));
    ASSERT_TRUE(QFile::link(fake, engineDir + QStringLiteral("/update_engine.py")));
    // The file stays empty; what the folder gets is an executable of that name.
    QFile runner(engineDir + QStringLiteral("/orvane-jsc"));
    ASSERT_TRUE(runner.open(QIODevice::WriteOnly));
    runner.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

// The folder's path is derived from root, so root must stay declared before engineDir. A failed
// layout is recorded as a test failure, but construction still completes.
FakeEngineFolder::FakeEngineFolder() : engineDir(root.filePath(QStringLiteral("engine"))) {
    layOut(root, engineDir);
}

void FakeEngineFolder::breakInterpreter() const {
    // The interpreter is a link to the system's Python, so it must be removed first: opening it
    // for writing would follow the link.
    QFile::remove(interpreter());
    QFile file(interpreter());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/nonexistent/interpreter\n");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

Engine::Setup FakeEngineFolder::engineSetup(Clock* clock, Defaults* defaults) const {
    Engine::Setup setup;
    // The first candidate is not created here, so the search has to pass over it to reach the
    // engine folder.
    setup.candidates = {root.filePath(QStringLiteral("elsewhere")), engineDir};
    setup.overlayDir = overlay();
    setup.home = root.filePath(QStringLiteral("home"));
    setup.temporary = root.filePath(QStringLiteral("tmp"));
    setup.clock = clock;
    setup.defaults = defaults;
    return setup;
}

Engine::Setup bundledEngineSetup(const QString& bundleDir, const QTemporaryDir& scratch) {
    Engine::Setup setup;
    setup.candidates = {bundleDir + QStringLiteral("/Resources/engine")};
    setup.overlayDir = scratch.filePath(QStringLiteral("overlay"));
    setup.home = scratch.path();
    setup.temporary = scratch.path();
    return setup;
}

void FakeEngineFolder::writeJson(const QString& name, const json::Value& value) const {
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader sees the
    // old text or the new, never half of it.
    QSaveFile file(engineDir + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json::serializeBytes(value));
    ASSERT_TRUE(file.commit());
}

std::vector<json::Value> FakeEngineFolder::records(const QString& name) const {
    std::vector<json::Value> out;
    QFile file(engineDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // The newline that ends the last record leaves an empty piece after the split, which must not
    // reach the parser.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.push_back(json::parseInOrder(line)); // as the application wrote it
    return out;
}

std::vector<json::Value> FakeEngineFolder::sent() const {
    std::vector<json::Value> out;
    for (json::Value record : records(QStringLiteral("requests.jsonl"))) {
        json::Value request = record["request"];
        // The id is taken out so that tests can compare requests with what they sent.
        request.erase("id");
        out.push_back(std::move(request));
    }
    return out;
}

std::vector<json::Value> FakeEngineFolder::sent(const std::string& op) const {
    std::vector<json::Value> out;
    for (json::Value& request : sent())
        if (request["op"] == op)
            out.push_back(std::move(request));
    return out;
}

void FakeEngineFolder::answer(const char* op, json::Value fake) {
    // Answers for other ops stay in place, while a second answer for the same op replaces the
    // first.
    catalogue_["ops"][op] = std::move(fake);
    writeJson(QStringLiteral("catalogue.json"), catalogue_);
}

void FakeEngineFolder::answerResult(const char* op, json::Value result) {
    answer(op, json::Value{{"result", std::move(result)}});
}

void FakeEngineFolder::answerMatches(json::Value rules) {
    // This check does not stop the function: rules of the wrong kind fail the test but are still
    // written.
    EXPECT_TRUE(rules.is_object());
    catalogue_["matchRules"] = std::move(rules);
    writeJson(QStringLiteral("catalogue.json"), catalogue_);
}

} // namespace orvane::testing
