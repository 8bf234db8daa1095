// Takes pictures of the player screen for a person to look at: a generated
// clip playing with the side panel (Info tab), transitions caught part-way
// (the panel with the video following it, the toast, the download control's
// menus), a narrow window without the panel, and full screen with captions
// and a toast. Run under Xvfb; writes PNG
// files into the folder given (default /tmp).
#include "AnimationClock.h"
#include "FakeEngineFolder.h"
#include "FixtureModelSetup.h"
#include "Library/Library.h"
#include "MediaFixtures.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/MpvPlayer.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/ControlBar.h"
#include "PlayerScreen/DownloadControl.h"
#include "PlayerScreen/PanelViews.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/VideoSurface.h"
#include "Resolver/Engine.h"
#include "Screenshots.h"
#include "Shell/ViewEnvironment.h"
#include "StandaloneModelParts.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

using namespace orvane;
namespace Screenshots = orvane::testing::Screenshots;
using Screenshots::save;
using Screenshots::settle;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString folder = Screenshots::folder(argc, argv);

    orvane::testing::FakeEngineFolder engineFolder;
    orvane::testing::StandaloneModelParts parts(engineFolder);
    PlayerModelSetup setup = parts.modelSetup();
    PlayerModel model(
        parts.library,
        std::make_unique<MpvPlayer>(MpvPlayer::Options{.videoOutput = QStringLiteral("libmpv"),
                                                       .audioOutput = QStringLiteral("null")}),
        std::move(setup));
    VideoSurface surface(model);
    ViewEnvironment env(model, parts.library, parts.clock, parts.defaults);
    env.videoSurface = &surface;
    env.engine = parts.engine.get();
    PanelViews::install(env);
    // The bar's real download control, on the library's records alone.
    env.downloadControl = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new DownloadControl(environment, parent);
    };

    // A downloaded clip with chapters, a description and a caption track.
    VideoMeta meta;
    meta.id = QStringLiteral("shot0000001");
    meta.title = QStringLiteral("Building a Timber Frame Workshop — Part 3: Raising the Roof");
    meta.channel = QStringLiteral("Northwood Joinery");
    meta.channelURL = QStringLiteral("https://www.youtube.com/@northwood");
    meta.duration = 10;
    meta.chapters = {{0, 4, QStringLiteral("Intro")}, {4, 10, QStringLiteral("Raising")}};
    meta.description = QStringLiteral(
        "We raise the rafters with a gin pole.\n\nPlans: https://northwood.example/plans\n"
        "Questions? mail@northwood.example");
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, parts.clock.now());
    const CaptionTrack english{QStringLiteral("en"), QStringLiteral("English"), false,
                               QStringLiteral("https://captions.invalid/en"), std::nullopt};
    entry.captions = std::vector<CaptionTrack>{english};
    entry.translatable = QStringList{QStringLiteral("de"), QStringLiteral("fr")};
    entry.download = DownloadInfo{
        QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string()),
        DownloadQuality::compatible, 0, parts.clock.now()};
    parts.library.upsert(entry);
    parts.library.storeCues(
        meta.id, english.id(),
        {{0, 60, QStringLiteral("Lift on three — one, two,\nthree, and up she goes!")}});

    QWidget window;
    auto* screen = new PlayerScreen(env, &window, parts.engine.get());
    Screenshots::showFilled(window, screen, 1440, 900);
    auto opening = model.open(meta.id);
    settle(1500);
    model.togglePlay();
    model.selectCaptionTrack(english);
    model.setPanel(PlayerPanel::info);
    settle(1500);
    model.togglePlay();
    settle(600);
    save(window, folder, "player-panel.png");

    // The Comments tab, fetched from the fake engine.
    const double now = parts.clock.now().secondsSinceReferenceDate() + Date::referenceDateOffset;
    json::Value comments = json::Value::array();
    comments.push_back({{"id", "a"},
                        {"author", "Northwood Joinery"},
                        {"text", "The gin pole goes up at 0:04. Plans: https://northwood.example"},
                        {"is_pinned", true},
                        {"author_is_uploader", true},
                        {"like_count", 4200},
                        {"timestamp", now - 2 * 86400}});
    comments.push_back({{"id", "b"},
                        {"author", "rafter_fan"},
                        {"text", "Watched the raising at 0:06 three times."},
                        {"like_count", 12},
                        {"timestamp", now - 5 * 3600}});
    engineFolder.answer("comments", json::Value{{"result", {{"comments", comments}}}});
    model.setPanel(PlayerPanel::comments);
    settle(3000);
    save(window, folder, "player-comments.png");

    // The control bar's symbol swap and bounce caught part-way, its right
    // half enlarged.
    const auto saveBar = [&](const char* name) {
        QWidget& bar = screen->controlBar();
        const QPixmap right = bar.grab(QRect(bar.width() / 2, 0, bar.width() / 2, bar.height()));
        save(right.scaled(right.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation), folder,
             name);
    };
    model.toggleMute();
    settle(40);
    saveBar("motion-mute-swap-1.png");
    settle(50);
    saveBar("motion-mute-swap-2.png");
    settle(600);
    saveBar("motion-mute-swap-3.png");
    model.toggleMute();
    settle(600);
    model.setListenMode(true);
    settle(50);
    saveBar("motion-listen-bounce-1.png");
    settle(120);
    saveBar("motion-listen-bounce-2.png");
    settle(800);
    model.setListenMode(false);
    settle(800);

    // Transitions caught part-way, a few pictures each. The panel's on the
    // virtual animation clock, so each lands on its frame: the video and the
    // bar follow the panel's edge.
    {
        orvane::testing::AnimationClock frames;
        model.setShowPanel(false);
        frames.advance(std::chrono::milliseconds(32));
        save(window, folder, "motion-panel-out-1.png");
        frames.advance(std::chrono::milliseconds(32));
        save(window, folder, "motion-panel-out-2.png");
        frames.advance(std::chrono::seconds(1));
        model.setShowPanel(true);
        frames.advance(std::chrono::milliseconds(48));
        save(window, folder, "motion-panel-in.png");
        frames.advance(std::chrono::seconds(1));
    }
    settle(100);
    model.setPanel(PlayerPanel::chapters);
    settle(50);
    save(window, folder, "motion-tab.png");
    settle(600);
    model.show(QStringLiteral("Added to Up Next"), [] {});
    settle(60);
    save(window, folder, "motion-toast-in.png");
    settle(600);
    model.show(QStringLiteral("Removed bookmark at 0:04"));
    settle(90);
    save(window, folder, "motion-toast-replaced.png");
    settle(600);
    // The download control's menus swapping as the record goes and comes
    // back: the downloaded menu shrinks to 0.6 about its centre as it fades.
    {
        orvane::testing::AnimationClock frames;
        const DownloadInfo kept = *entry.download;
        parts.library.update(meta.id, true, [](LibraryEntry& e) { e.download.reset(); });
        frames.advance(std::chrono::milliseconds(32));
        saveBar("motion-download-out-1.png");
        frames.advance(std::chrono::milliseconds(48));
        saveBar("motion-download-out-2.png");
        frames.advance(std::chrono::seconds(1));
        parts.library.update(meta.id, true, [kept](LibraryEntry& e) { e.download = kept; });
        frames.advance(std::chrono::milliseconds(48));
        saveBar("motion-download-in-1.png");
        frames.advance(std::chrono::seconds(1));
    }
    settle(100);

    window.resize(820, 560);
    settle(600);
    save(window, folder, "player-narrow.png");

    window.resize(1440, 900);
    model.setIsFullScreen(true);
    model.show(QStringLiteral("Removed bookmark at 0:04"), [] {});
    settle(600);
    save(window, folder, "player-fullscreen.png");
    // What the X server shows, playing: the picture moves under the caption,
    // the toast and the chrome.
    model.togglePlay();
    model.show(QStringLiteral("Added to Up Next"), [] {});
    settle(600);
    Screenshots::saveScreen(window, folder, "player-fullscreen-playing-screen.png");
    model.setIsFullScreen(false);
    settle(100);
    return 0;
}
