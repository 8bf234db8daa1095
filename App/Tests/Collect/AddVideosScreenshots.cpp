// Takes pictures of the Add Videos sheet as the main window's content view
// presents it, for a person to look at: an opened playlist row beside a web
// page whose videos are still being confirmed (the page served over loopback
// and scanned in the real web view; the engine's confirmation never comes),
// then the sheet's transitions caught part-way (the list coming in, a row
// arriving between two with the rows below gliding, a look-up ending, the
// badge's count rolling, a checklist opening, the list going out), then two
// thousand pasted lines, at the top and scrolled half-way.
// Run under Xvfb; writes PNG files into the folder given (default /tmp).
#include "Collect/AddItemRow.h"
#include "Collect/AddRowsView.h"
#include "Collect/AddVideosModel.h"
#include "Collect/AddVideosSheet.h"
#include "EngineReplies.h"
#include "FakeEngineFolder.h"
#include "FakePlayer.h"
#include "FixtureModelSetup.h"
#include "FixtureServer.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"
#include "Resolver/LinkKind.h"
#include "Screenshots.h"
#include "Shell/ContentView.h"
#include "Shell/FadeInImage.h"
#include "Shell/ViewEnvironment.h"
#include "StandaloneModelParts.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QPlainTextEdit>
#include <QScreen>
#include <cstdio>

using namespace orvane;
namespace Screenshots = orvane::testing::Screenshots;
using Screenshots::save;
using Screenshots::settle;

int main(int argc, char* argv[]) {
    // The web view of the page scan, in the bundle's scan helper, resolves
    // no host but loopback.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (qEnvironmentVariableIsEmpty("ORVANE_BUNDLE_DIR"))
        qputenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR);
    QApplication app(argc, argv);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const QString folder = Screenshots::folder(argc, argv);

    fixtures::FixtureServer server;
    server.addRoute(
        {.path = "/tonight.html", .body = R"(<!doctype html><title>Tonight's clips</title>
<a href="/clips/opening">The opening number</a>
<a href="/clips/interview">An interview with the band</a>
<a href="/clips/encore">The encore, filmed from the balcony</a>)"});
    const QString page = QString::fromStdString(server.url("/tonight.html"));

    orvane::testing::FakeEngineFolder engineFolder;
    const QString playlist = Resolver::playlistURL(QStringLiteral("PLmix"));
    json::Value entries = json::Value::array();
    const char* titles[] = {"Morning warm-up", "Ten minute stretch", "Core basics",
                            "Evening cool-down"};
    const char* ids[] = {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc", "ddddddddddd"};
    for (int i = 0; i < 4; ++i)
        entries.push_back({{"id", ids[i]}, {"title", titles[i]}, {"duration", 300 + 120 * i}});
    json::Value links = json::Value::object();
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0'));
        links[id.toStdString()] = {
            {"result",
             orvane::testing::hlsVideoReply(id, QStringLiteral("Lecture %1: the long way round").arg(i + 1),
                                    1500 + 37 * i, QStringLiteral("Open Courses"))}};
    }
    links[playlist.toStdString()] = {
        {"result", {{"title", "Daily Yoga"}, {"channel", "Studio North"}, {"entries", entries}}}};
    links[page.toStdString()] = {{"error", "ERROR: Unsupported URL"}};
    const QString slow = QStringLiteral("slowvideo01");
    links[slow.toStdString()] = links["v0000000007"];
    links[slow.toStdString()]["delay"] = 1.5;
    engineFolder.writeJson(
        QStringLiteral("catalogue.json"),
        json::Value{
            {"links", links},
            {"ops", {{"peek", {{"hang", true}}}}},
            {"matchRules", {{"/clips/", {{"extractor", "Generic"}, {"type", "video"}}}}}});
    orvane::testing::StandaloneModelParts parts(engineFolder);
    parts.library.createCollection(QStringLiteral("Workouts"));
    PlayerModelSetup setup = parts.modelSetup();
    PlayerModel model(parts.library, std::make_unique<orvane::testing::FakePlayer>(), std::move(setup));
    ViewEnvironment env(model, parts.library, parts.clock, parts.defaults);
    env.engine = parts.engine.get();
    env.addVideosSheet = AddVideosSheet::forEnvironment;

    QWidget window;
    window.move(0, 0);
    auto* content = new ContentView(env);
    Screenshots::showFilled(window, content, 1100, 760);
    settle(400);

    model.setMode(AppMode::library);
    model.setAddText(playlist + QStringLiteral("\n") + page + QStringLiteral("\nnot a link"));
    model.setShowAdd(true);
    settle(400);
    auto* sheet = content->findChild<AddVideosSheet*>();
    if (!sheet) {
        std::fprintf(stderr, "no sheet\n");
        return 1;
    }
    save(sheet->grab(), folder, "addvideos-looking.png");
    // The page scan waits for the page's scripts to settle.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        settle(200);
        const AddItem* row = sheet->model().item(page);
        if (row && !row->isLooking())
            break;
    }
    sheet->model().setExpanded(playlist, true);
    settle(800);
    save(sheet->grab(), folder, "addvideos-sheet.png");
    save(QGuiApplication::primaryScreen()->grabWindow(0), folder, "addvideos-window.png");

    // The transitions part-way, in real time: pictures a few frames apart.
    model.setShowAdd(false);
    settle(400);
    model.setAddText(QString());
    model.setShowAdd(true);
    settle(400);
    sheet = content->findChild<AddVideosSheet*>();
    if (!sheet) {
        std::fprintf(stderr, "no sheet for the transitions\n");
        return 1;
    }
    auto* editor = sheet->findChild<QPlainTextEdit*>(QStringLiteral("add-links"));
    const auto paste = [&](const QString& text) {
        editor->setPlainText(text);
        sheet->model().parse();
    };
    const auto waitFor = [&](const QString& line, auto done) {
        waited.restart();
        while (waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const AddItem* row = sheet->model().item(line);
            if (row && done(*row))
                return;
        }
    };
    const QString first = QStringLiteral("v0000000001");
    paste(playlist);
    settle(45);
    save(sheet->grab(), folder, "motion-add-list-in-1.png");
    settle(90);
    save(sheet->grab(), folder, "motion-add-list-in-2.png");
    waitFor(playlist, [](const AddItem& row) { return row.listing() != nullptr; });
    paste(playlist + QStringLiteral("\n") + first);
    waitFor(first, [](const AddItem& row) { return row.found() != nullptr; });
    settle(800);
    save(sheet->grab(), folder, "motion-add-rows-before.png");
    paste(playlist + QStringLiteral("\nstray words\n") + first);
    settle(40);
    save(sheet->grab(), folder, "motion-add-row-in-1.png");
    settle(70);
    save(sheet->grab(), folder, "motion-add-row-in-2.png");
    settle(600);
    save(sheet->grab(), folder, "motion-add-row-in-3.png");

    // A look-up ending: the spinner out, the check growing in; the row's
    // trailing end enlarged.
    paste(playlist + QStringLiteral("\nstray words\n") + first + QStringLiteral("\n") + slow);
    settle(600);
    waitFor(slow, [](const AddItem& row) { return row.found() != nullptr; });
    const auto saveTrailing = [&](const char* name) {
        AddItemRow* row = sheet->row(slow);
        if (!row)
            return;
        const QPixmap end = row->grab(QRect(row->width() - 120, 0, 120, row->height()));
        save(end.scaled(end.size() * 4, Qt::KeepAspectRatio, Qt::SmoothTransformation), folder,
             name);
    };
    saveTrailing("motion-add-symbol-1.png");
    settle(50);
    saveTrailing("motion-add-symbol-2.png");
    settle(70);
    saveTrailing("motion-add-symbol-3.png");
    settle(700);
    saveTrailing("motion-add-symbol-4.png");

    // The badge's count rolling from 4 down to 0, the thumbnail enlarged.
    const auto saveBadge = [&](const char* name) {
        AddItemRow* row = sheet->row(playlist);
        if (!row)
            return;
        const QPixmap thumb = row->image()->grab();
        save(thumb.scaled(thumb.size() * 5, Qt::KeepAspectRatio, Qt::SmoothTransformation),
             folder, name);
    };
    sheet->model().setPicked(playlist, {});
    settle(80);
    saveBadge("motion-add-badge-1.png");
    settle(80);
    saveBadge("motion-add-badge-2.png");
    settle(800);
    saveBadge("motion-add-badge-3.png");

    // The checklist opening: its entries appearing one after the other, the
    // rows below gliding down; then closing.
    sheet->model().setExpanded(playlist, true);
    settle(40);
    save(sheet->grab(), folder, "motion-add-checklist-1.png");
    settle(60);
    save(sheet->grab(), folder, "motion-add-checklist-2.png");
    settle(700);
    save(sheet->grab(), folder, "motion-add-checklist-3.png");
    sheet->model().setExpanded(playlist, false);
    settle(50);
    save(sheet->grab(), folder, "motion-add-checklist-close.png");
    settle(700);

    // The list going out with its last row.
    paste(QString());
    settle(60);
    save(sheet->grab(), folder, "motion-add-list-out.png");
    settle(600);

    // Two thousand pasted lines: the rows at the top found, the stray words
    // among them failed, those further down still waiting for their turn.
    model.setShowAdd(false);
    settle(400);
    QStringList many;
    for (int i = 0; i < 2000; ++i) {
        if (i % 7 == 3)
            many.append(QStringLiteral("stray words %1").arg(i));
        else
            many.append(QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0')));
    }
    model.setAddText(many.join(QLatin1Char('\n')));
    model.setShowAdd(true);
    settle(400);
    sheet = content->findChild<AddVideosSheet*>();
    if (!sheet) {
        std::fprintf(stderr, "no sheet for the long paste\n");
        return 1;
    }
    waited.restart();
    while (waited.elapsed() < 20000) {
        settle(200);
        const AddItem* row = sheet->model().item(many[12]);
        if (row && !row->isLooking())
            break;
    }
    settle(400);
    save(sheet->grab(), folder, "addvideos-many.png");
    AddRowsView& rows = *sheet->rowsArea();
    rows.scrollToRow(many[1000]);
    settle(400);
    save(sheet->grab(), folder, "addvideos-many-scrolled.png");
    return 0;
}
