// Makes the churn steps on the library in a folder, from a given step on,
// and reports each step once the library has written it ("done <step>"),
// until it is killed. Every so often it releases the library and opens it
// again, which folds the journal into the library file.
//
//   LibraryChurn <folder> <first step>
#include "ChurnSteps.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orvane;

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    int step = std::atoi(argv[2]);
    VirtualClock clock;
    auto library = std::make_unique<Library>(folder, clock);
    // What the library holds now, as the steps see it.
    churn::Model model;
    for (const auto& [id, entry] : library->entries().asKeyValueRange())
        model.emplace(id, entry.position);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;; ++step) {
        const churn::Step next = churn::stepOn(model, step);
        switch (next.kind) {
        case churn::Kind::add: {
            VideoMeta meta;
            meta.id = next.id;
            meta.title = QStringLiteral("Churned video ") + next.id;
            meta.channel = QStringLiteral("A channel");
            meta.duration = 600;
            // Large enough entries that the journal passes its bound now
            // and then, so that kills also land in folds.
            meta.description = QString(1500, QLatin1Char('d'));
            library->add(meta);
            break;
        }
        case churn::Kind::remove:
            library->remove(next.id);
            break;
        case churn::Kind::position:
            library->update(next.id, true,
                            [&next](LibraryEntry& e) { e.position = next.position; });
            break;
        }
        churn::applyStep(model, next);
        library->waitForWrites();
        std::printf("done %d\n", step);
        std::fflush(stdout);
        if (step % 211 == 0) {
            library.reset();
            library = std::make_unique<Library>(folder, clock);
        }
    }
}
