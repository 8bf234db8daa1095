// Whether this run may look for application updates and check followed
// channels, and the update checks that the updater registers: the due-date
// check at start and the explicit one of the "Check for Updates…" item.
#pragma once

#include "Shell/StartModes.h"

#include <QString>
#include <functional>

namespace orvane {

class UpdateGate {
public:
    static constexpr const char* releaseIdentifier = "app.orvane.app";

    // True only for the release bundle identifier when neither a self-test
    // link nor a tour folder was requested (the UI test does not count).
    static bool enabledFor(const QString& bundleIdentifier, const QStringList& arguments,
                           const EnvironmentLookup& env);
    // The running bundle's identifier from its Info.json; empty when unknown.
    static QString bundleIdentifier();

    UpdateGate(bool enabled) : enabled_(enabled) {}
    bool enabled() const { return enabled_; }

    // Set by the updater; absent checks do nothing.
    std::function<void()> checkIfDue;
    // Runs the explicit check and presents its outcome.
    std::function<void()> checkNow;

private:
    bool enabled_;
};

} // namespace orvane
