// Takes pictures of the timeline and the download control for a person to
// look at: the player screen on the scripted player with the hover bubble
// showing a storyboard tile, and the control bar in each download state.
// Run under Xvfb; writes PNG files into the folder given (default /tmp).
#include "Downloads/Downloads.h"
#include "FakeEngineFolder.h"
#include "FakePlayer.h"
#include "FixtureServer.h"
#include "Library/Library.h"
#include "MediaFixtures.h"
#include "Models/Bookmark.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/ControlBar.h"
#include "PlayerScreen/PanelViews.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/TimelineViews.h"
#include "Resolver/Engine.h"
#include "Screenshots.h"
#include "Shell/HoverTipDebug.h"
#include "Shell/ViewEnvironment.h"
#include "StandaloneModelParts.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>

using namespace orvane;
namespace Screenshots = orvane::testing::Screenshots;
using Screenshots::save;
using Screenshots::settle;
using namespace std::chrono_literals;

namespace {

// A storyboard sheet of one 160 × 90 tile: a sky over hills and the tile's number.
std::string sheet(int index) {
    // RGB32 carries no alpha, which suits the JPEG the sheet is encoded to below.
    QImage image(160, 90, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 90);
    // Each tile's hue is 35 degrees on from the one before and wraps at 360, so neighbours are
    // easy to tell apart: tile 12 gets 420 % 360 = 60 at the top and 460 % 360 = 100 at the
    // bottom.
    sky.setColorAt(0, QColor::fromHsv((index * 35) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((index * 35 + 40) % 360, 200, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(40, 90, 50));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(-40, 55, 150, 80));
    painter.drawEllipse(QRectF(70, 60, 160, 70));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 160, 40), Qt::AlignCenter, QStringLiteral("Tile %1").arg(index));
    // The painter has to let go of the image before it is encoded, or drawing could still be
    // pending on it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString folder = Screenshots::folder(argc, argv);

    fixtures::FixtureServer server;
    orvane::testing::FakeEngineFolder engineFolder;
    orvane::testing::StandaloneModelParts parts(engineFolder);
    PlayerModelSetup setup;
    // The setup takes plain pointers into parts, so parts is declared before the model and
    // outlives it.
    setup.clock = &parts.clock;
    setup.defaults = &parts.defaults;
    setup.engine = parts.engine.get();
    setup.dash = parts.dash.get();
    setup.hls = parts.hls.get();
    // The two ranges are the same for whatever id is asked; both lie inside the 600 seconds of the
    // video below, one near the start and one running to its end.
    setup.skipSegments = [](QString) -> QCoro::Task<std::vector<SkipSegment>> {
        co_return std::vector<SkipSegment>{
            {QStringLiteral("a"), 30, 75, QStringLiteral("sponsor")},
            {QStringLiteral("b"), 560, 600, QStringLiteral("outro")}};
    };
    auto player = std::make_unique<orvane::testing::FakePlayer>();
    // The plain pointer is taken before the move, because the model owns the player from then on;
    // it stays usable as long as the model keeps that player.
    orvane::testing::FakePlayer* fake = player.get();
    PlayerModel model(parts.library, std::move(player), std::move(setup));

    // The blocker's job runs until stopped; every other job fails.
    std::stop_source blocker;
    Downloads downloads(parts.library, parts.clock,
                        [&](QString id, Downloads::Quality, std::optional<double>,
                            std::optional<QString>) -> QCoro::Task<QString> {
                            // The wait is on the parts' clock, which reconcile moves by one second
                            // a call, so ten hours never pass and the stop request is what ends
                            // it. Whether the wait then returns or throws, the job ends in an
                            // exception.
                            if (id == QLatin1String("blocker0001"))
                                co_await parts.clock.sleep(10h, blocker.get_token());
                            throw std::runtime_error("Download failed: the site refused.");
                        });
    // The environment refers to the objects above, so it comes after them, and both installs run
    // on it before the screen is built from it.
    ViewEnvironment env(model, parts.library, parts.clock, parts.defaults, &downloads);
    env.engine = parts.engine.get();
    PanelViews::install(env);
    TimelineViews::install(env);

    VideoMeta meta;
    meta.id = QStringLiteral("shot0000002");
    meta.title = QStringLiteral("Building a Timber Frame Workshop — Part 4: Cladding");
    meta.channel = QStringLiteral("Northwood Joinery");
    meta.duration = 600;
    meta.chapters = {{0, 90, QStringLiteral("Intro")},
                     {90, 320, QStringLiteral("Cutting the boards")},
                     {320, 600, QStringLiteral("Results")}};
    for (int i = 0; i < 20; ++i)
        meta.heatmap.push_back({i * 30.0, i * 30.0 + 30, 0.3 + 0.6 * ((i * 7) % 10) / 10.0});
    Storyboard board;
    board.width = 160;
    board.height = 90;
    board.rows = 1;
    board.columns = 1;
    // 30 sheets of one 20-second tile cover the 600 seconds exactly.
    board.secondsPerTile = 20;
    for (int index = 0; index < 30; ++index) {
        const std::string path = "/sb/" + std::to_string(index) + ".jpg";
        server.addRoute({.path = path, .body = sheet(index), .contentType = "image/jpeg"});
        board.sheets << QString::fromStdString(server.url(path));
    }
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, parts.clock.now());
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    entry.storyboard = board;
    entry.bookmarks = {Bookmark::create(150, {}), Bookmark::create(410, {})};
    StreamRef stream;
    stream.url = QStringLiteral("https://media.example/shot.mp4");
    stream.expires = parts.clock.now().addingSeconds(3600);
    entry.stream = stream;
    parts.library.upsert(entry);
    // The second entry borrows the first video's meta, so the id inside it has to be set to its
    // own afterwards.
    LibraryEntry other =
        LibraryEntry::create(QStringLiteral("blocker0001"), meta, parts.clock.now());
    other.meta.id = other.id;
    parts.library.upsert(other);

    QWidget window;
    auto* screen = new PlayerScreen(env, &window, parts.engine.get());
    Screenshots::showFilled(window, screen, 1200, 720);
    auto opening = model.open(meta.id);
    settle(1000);
    fake->tick(205);
    settle(400);

    // 0.42 of 600 s is 252 s, which falls in tile 12 (240 to 260 s) and in the chapter from 90 to
    // 320 s.
    HoverTipDebug::shared().setTimelineHover(0.42);
    settle(1200);
    save(window.grab(), folder, "timeline-bubble.png");
    // 0.995 of 600 s is 597 s: the last tile, 29, with the bubble pressed against the right end.
    HoverTipDebug::shared().setTimelineHover(0.995);
    settle(800);
    save(window.grab(), folder, "timeline-bubble-end.png");
    // The hover is cleared because the control bar pictures also take in 70 pixels above the bar,
    // where the bubble could show.
    HoverTipDebug::shared().setTimelineHover(std::nullopt);
    settle(400);

    // Moves the downloads on by one second of the parts' clock in four steps of 250 ms. The pause
    // before each step lets started work reach its next wait before the clock moves again.
    const auto reconcile = [&] {
        for (int i = 0; i < 4; ++i) {
            settle(50);
            parts.clock.advance(250ms);
        }
        settle(400);
    };
    QWidget& bar = screen->controlBar();
    const auto shot = [&](const char* name) {
        // The bar's geometry is in its parent's coordinates, so it is shifted by the parent's
        // place in the window, which is what gets grabbed.
        const QRect area = bar.geometry().translated(bar.parentWidget()->mapTo(&window, QPoint()));
        settle(800); // past the change's spring
        save(window.grab(area.adjusted(-8, -70, 8, 8)), folder, name);
    };
    shot("download-none.png");
    // The blocker is requested first and given time to start, so the video's own request finds it
    // running and has to wait.
    downloads.request(QStringLiteral("blocker0001"));
    reconcile();
    downloads.request(meta.id);
    reconcile();
    shot("download-waiting.png");
    // The progress is put in by hand, since the job above reports none; it either sleeps or
    // throws.
    downloads.setActive(meta.id, Downloads::Active{0.37, 12.4, nullptr, {}, nullptr});
    settle(400);
    shot("download-active.png");
    downloads.removeActive(meta.id);
    // Ending the blocker gives the video its turn, and its job throws at once because its id is
    // not the blocker's. Two rounds leave time for both endings.
    blocker.request_stop();
    reconcile();
    reconcile();
    shot("download-failed.png");
    // The job would refuse this id again, so the finished state has to come from the library: the
    // record, pointing at a real fixture file, is written before the retry.
    parts.library.update(meta.id, true, [](LibraryEntry& e) {
        e.download = DownloadInfo{
            QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string()),
            DownloadQuality::compatible, 0, Date::fromReferenceSeconds(700000000)};
    });
    downloads.retry(meta.id);
    reconcile();
    shot("download-done.png");
    return 0;
}
