// Thousands of links pasted into the Add Videos sheet at once: the time the
// window's thread spends from the paste until the sheet has parsed the
// text, laid out its rows and painted itself (the goal is 300 ms for 2,000
// lines); then, while the fake engine answers every look-up (at most eight
// in flight), the longest stretch the window's thread spends in one go. A
// zero timer measures the stretches: it fires at every
// pass of the event loop, so the gap between two firings bounds any work
// done in between (it also keeps the thread busy, so the thread's whole
// time in that phase says nothing). Run under the offscreen platform:
//
//   QT_QPA_PLATFORM=offscreen AddVideosPasteBenchmark [lines] [rounds]
#include "BenchmarkTiming.h"
#include "Collect/AddRowsView.h"
#include "Collect/AddVideosModel.h"
#include "Collect/AddVideosSheet.h"
#include "EngineReplies.h"
#include "FakeEngineFolder.h"
#include "FakePlayer.h"
#include "Player/PlayerModel.h"
#include "StandaloneModelParts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orvane;
using namespace orvane::benchmarks;

namespace {

// Runs what is queued now, without waiting for anything to arrive.
void drain() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

QString videoID(int i) {
    return QStringLiteral("paste%1").arg(i, 6, 10, QLatin1Char('0'));
}

std::size_t answered(const AddVideosModel& model) {
    return static_cast<std::size_t>(
        std::count_if(model.items().begin(), model.items().end(), [](const AddItem& row) {
            return !row.isLooking() && !std::holds_alternative<AddItem::Waiting>(row.state);
        }));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    orvane::testing::FakeEngineFolder engineFolder;
    json::Value links = json::Value::object();
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString id = videoID(i);
        // Every tenth line is no link: it fails at once, as stray words in a
        // pasted text do.
        lines.append(i % 10 == 9 ? QStringLiteral("some words %1").arg(i) : id);
        links[id.toStdString()] = {
            {"result", orvane::testing::hlsVideoReply(id, QStringLiteral("Pasted video ") + id, 300)}};
    }
    engineFolder.writeJson(QStringLiteral("catalogue.json"), json::Value{{"links", links}});
    const QString pasted = lines.join(QLatin1Char('\n'));

    orvane::testing::StandaloneModelParts parts(engineFolder);
    PlayerModel model(parts.library, std::make_unique<orvane::testing::FakePlayer>(), parts.modelSetup());

    std::unique_ptr<AddVideosSheet> sheet;
    const auto open = [&] {
        sheet.reset();
        drain();
        sheet = std::make_unique<AddVideosSheet>(model, *parts.engine, parts.clock, nullptr,
                                                 QString(), nullptr);
        sheet->show();
        drain();
    };
    // The paste as the user makes it, then the pause after the last edit,
    // the parse, the rows and the first look-ups, and a paint.
    const auto paste = [&] {
        auto* editor = sheet->findChild<QPlainTextEdit*>(QStringLiteral("add-links"));
        editor->setFocus();
        editor->insertPlainText(pasted);
        drain();
        parts.clock.advance(std::chrono::milliseconds(AddVideosModel::reparseDelayMs));
        drain();
        (void)sheet->grab();
    };
    // The process's first sheet pays once for what every later one finds
    // ready (fonts, the icon theme, the text layout's caches): a paste of a
    // few lines, timed on its own, so the rounds below time the paste.
    open();
    QElapsedTimer firstWall;
    firstWall.start();
    {
        auto* editor = sheet->findChild<QPlainTextEdit*>(QStringLiteral("add-links"));
        editor->insertPlainText(lines.mid(0, 5).join(QLatin1Char('\n')));
        drain();
        parts.clock.advance(std::chrono::milliseconds(AddVideosModel::reparseDelayMs));
        drain();
        (void)sheet->grab();
    }
    const double firstPaste = static_cast<double>(firstWall.nsecsElapsed()) / 1e9;
    double bestWall = 1e300;
    double worstWall = 0;
    double bestCPU = 1e300;
    double worstCPU = 0;
    for (int i = 0; i < rounds; ++i) {
        open();
        const double cpu = threadSeconds();
        QElapsedTimer wall;
        wall.start();
        paste();
        const double took = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        bestWall = std::min(bestWall, took);
        worstWall = std::max(worstWall, took);
        bestCPU = std::min(bestCPU, threadSeconds() - cpu);
        worstCPU = std::max(worstCPU, threadSeconds() - cpu);
    }
    const std::size_t rows = sheet->model().items().size();
    const int made = static_cast<int>(sheet->rowsArea()->madeRows().size());
    std::printf("the process's first paste (5 lines): %.1f ms\n", firstPaste * 1000);
    std::printf("%d lines pasted: %zu rows, %d of them made; window thread %.1f ms "
                "(processor %.1f ms), slowest of %d rounds %.1f ms (processor %.1f ms); "
                "goal 300 ms\n",
                count, rows, made, bestWall * 1000, bestCPU * 1000, rounds, worstWall * 1000,
                worstCPU * 1000);

    // The look-ups of the last paste, answered by the engine as they come.
    // On a busy machine the thread may be put aside in the middle of a
    // stretch: its processor time tells the work apart from the wait.
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    double longestWork = 0;
    double lastCPU = threadSeconds();
    std::size_t answeredAtLongest = 0;
    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        const qint64 stretch = sinceLast.nsecsElapsed();
        const double cpu = threadSeconds();
        longestWork = std::max(longestWork, cpu - lastCPU);
        lastCPU = cpu;
        if (stretch > longest) {
            longest = stretch;
            answeredAtLongest = answered(sheet->model());
        }
        sinceLast.restart();
    });
    // Looked at now and then, not at every pass: the check itself goes over
    // every row.
    bool done = false;
    int peakInFlight = 0;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        peakInFlight = std::max(peakInFlight, sheet->model().lookUpsInFlight());
        done = answered(sheet->model()) == sheet->model().items().size();
    });
    QElapsedTimer whole;
    whole.start();
    sinceLast.start();
    pass.start();
    watch.start();
    while (!done && whole.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pass.stop();
    watch.stop();
    std::printf("look-ups %s in %.1f s (at most %d in flight): longest window-thread stretch "
                "%.1f ms (%zu rows answered then), of processor time %.1f ms; \"%s\"; "
                "peak memory %ld KiB\n",
                done ? "answered" : "NOT all answered", static_cast<double>(whole.elapsed()) / 1e3,
                peakInFlight, static_cast<double>(longest) / 1e6, answeredAtLongest,
                longestWork * 1000, qPrintable(sheet->model().summary()), peakKiB());
    sheet.reset();
    drain();
    return done ? 0 : 1;
}
