/*
 * Builds the linked models a library benchmark runs on and drives the event loop by hand. Members
 * initialise in declaration order, folder and clock first, because later ones are built from them.
 */
#include "BenchmarkModels.h"

#include "FakePlayer.h"

#include <QCoreApplication>

#include <stdexcept>

namespace orvane::benchmarks {

namespace {

// The library holds its entries before the player model first reads it.
Library& filled(Library& library, Library::Entries entries) {
    library.setEntries(std::move(entries));
    return library;
}

PlayerModelSetup setupOf(Clock& clock, Defaults& defaults) {
    PlayerModelSetup setup;
    setup.clock = &clock;
    setup.defaults = &defaults;
    return setup;
}

// The benchmarks play the manager's part of a download themselves.
QCoro::Task<QString> noDownload(QString, Downloads::Quality, std::optional<double>,
                                std::optional<QString>) {
    // The unreachable co_return makes this a coroutine, so the exception reaches whoever awaits
    // the task, not the caller that creates it.
    throw std::runtime_error("no downloads in the benchmark");
    co_return QString();
}

} // namespace

void settle() {
    // Handling events can queue more, so one pass may not be enough; the fixed count keeps the
    // work bounded.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void paint(QWidget& widget) {
    settle();
    (void)widget.grab();
}

BenchmarkModels::BenchmarkModels(Library::Entries entries)
    : defaults(folder.filePath(QStringLiteral("defaults.json"))),
      library(folder.filePath(QStringLiteral("Orvane")), clock),
      model(filled(library, std::move(entries)), std::make_unique<testing::FakePlayer>(),
            setupOf(clock, defaults)),
      downloads(library, clock, noDownload), env(model, library, clock, defaults, &downloads) {}

} // namespace orvane::benchmarks
