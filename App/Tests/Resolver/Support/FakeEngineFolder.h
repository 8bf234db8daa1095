// A throwaway engine folder whose scripts are the fixture kit's fake engine,
// beside the home and temporary folders an engine on it is given, and the
// files through which a test scripts the fake and reads what it recorded.
#pragma once

#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Json/Json.h"
#include "Resolver/Engine.h"

#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace orvane::testing {

class FakeEngineFolder {
public:
    FakeEngineFolder();

    QString interpreter() const { return engineDir + QStringLiteral("/python/bin/python3"); }
    QString overlay() const { return root.filePath(QStringLiteral("overlay")); }
    // Leaves an interpreter that is executable, but not a program the system
    // can start.
    void breakInterpreter() const;
    // An engine's setup for this folder (found after a missing one).
    Engine::Setup engineSetup(Clock* clock, Defaults* defaults) const;

    // Written whole (the fake engine may read it while a request runs).
    void writeJson(const QString& name, const json::Value& value) const;
    // The objects of a JSON-lines file the fake wrote; none when it wrote none.
    std::vector<json::Value> records(const QString& name) const;
    // The requests the engine received, in order, as sent (without their ids).
    std::vector<json::Value> sent() const;
    std::vector<json::Value> sent(const std::string& op) const;

    // How the engine answers every request of op from now on.
    void answer(const char* op, json::Value fake);
    void answerResult(const char* op, json::Value result);
    // "match" rows by the first rule (in order) whose text occurs in the link:
    // an object from a text to the row's keys.
    void answerMatches(json::Value rules);

    QTemporaryDir root;
    const QString engineDir;

private:
    json::Value catalogue_ = json::Value::object();
};

// The setup of the real engine in a built bundle (bundleDir, the tests'
// ORVANE_BUNDLE_DIR), its overlay, home and temporary files in scratch.
Engine::Setup bundledEngineSetup(const QString& bundleDir, const QTemporaryDir& scratch);

} // namespace orvane::testing
