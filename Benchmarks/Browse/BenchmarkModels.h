// The models a library page benchmark runs on: a throwaway library filled
// with the given entries, the player model on the scripted player, a
// download manager whose jobs never start, and the view environment over
// them, with the virtual clock and the defaults they share.
#pragma once

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"

#include <QTemporaryDir>
#include <QWidget>

namespace orvane::benchmarks {

// Lets what the event loop holds run, as between two frames.
void settle();
// Paints the widget once, as the window would.
void paint(QWidget& widget);

struct BenchmarkModels {
    explicit BenchmarkModels(Library::Entries entries);

    QTemporaryDir folder;
    VirtualClock clock;
    Defaults defaults;
    Library library;
    PlayerModel model;
    Downloads downloads;
    ViewEnvironment env;
};

} // namespace orvane::benchmarks
