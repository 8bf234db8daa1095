// The shell views' workbench: a widget application under the offscreen
// platform, a player model on the scripted fake player with a throwaway
// library, the fake engine, a virtual clock and user defaults of its own,
// the view environment with its stand-in views, and a plain window to host
// the view under test.
#pragma once

#include "FakeEngineFolder.h"
#include "FakePlayer.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"
#include "Shell/ViewEnvironment.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::testing {

class ContentFixture : public ::testing::Test, public FakeEngineFolder {
protected:
    ContentFixture();
    ~ContentFixture() override;

    // Lets posted work, queued signals and timers run.
    void settle(int milliseconds = 30);
    // Moves the virtual clock on and lets woken work run.
    void advance(std::chrono::milliseconds step);
    // Stores a video whose stream stays valid and opens it from the library.
    void loadVideo(const QString& id, const QString& title);
    // Adds an entry to the library without opening it.
    void storeVideo(const QString& id, const QString& title);
    // Puts view into the host window (laid out to fill it) and shows it.
    void host(QWidget& view, QSize size = {1100, 700});

    int argc = 0;
    QApplication app{argc, nullptr};
    VirtualClock clock;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<Engine> engine;
    std::unique_ptr<Library> library;
    std::unique_ptr<ResourceLoader> loader;
    std::shared_ptr<DASHSynth> dash;
    std::shared_ptr<HLSRewriter> hls;
    FakePlayer* fake = nullptr;
    std::unique_ptr<PlayerModel> model;
    std::unique_ptr<ViewEnvironment> env;
    std::unique_ptr<QWidget> window;
};

} // namespace orvane::testing
