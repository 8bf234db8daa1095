// The application object in the test process: a library in a throwaway
// folder, the fake engine, a virtual clock, defaults of the test's own and
// the scripted fake player, with the real main window, menus and key
// monitor under the offscreen platform.
#pragma once

#include "FakeEngineFolder.h"
#include "FakePlayer.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Root/OrvaneApp.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::testing {

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The application for these arguments (the executable's path first is
    // added), created once per test.
    OrvaneApp& makeApp(QStringList arguments = {},
                       QString bundleIdentifier = QStringLiteral("app.orvane.test"));
    // A stored video with a stream valid for an hour, opened and playing.
    void playStored(const QString& id, double duration, const std::vector<Chapter>& chapters = {});
    void settle(int milliseconds = 50);
    void advance(std::chrono::milliseconds step);
    // The engine process the app started, when there was one.
    std::optional<int> enginePid() const;

    QTemporaryDir root;
    FakeEngineFolder engineFolder;
    VirtualClock clock;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<Engine> engine;
    std::unique_ptr<ResourceLoader> loader;
    std::shared_ptr<DASHSynth> dash;
    std::shared_ptr<HLSRewriter> hls;
    FixedDesktopSettings desktop;
    std::optional<QDBusConnection> desktopBus; // set before makeApp
    // Set before makeApp: mpv plays and draws, as in the application (fake
    // stays null).
    bool realPlayer = false;
    std::unique_ptr<OrvaneApp> app;
    Library* library = nullptr;
    PlayerModel* model = nullptr;
    FakePlayer* fake = nullptr;
};

} // namespace orvane::testing
