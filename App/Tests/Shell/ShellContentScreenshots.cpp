// Takes pictures of the main window's content for a person to look at: the
// library and player sides with the error banner, the empty state, the
// Keyboard Shortcuts sheet, the About panel and a forced hover tip. Run
// under Xvfb; writes PNG files into the folder given (default /tmp).
#include "FakeEngineFolder.h"
#include "FakePlayer.h"
#include "FixtureModelSetup.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/PlayerModel.h"
#include "Resolver/Engine.h"
#include "Screenshots.h"
#include "Shell/AboutPanel.h"
#include "Shell/ContentView.h"
#include "Shell/HoverTipDebug.h"
#include "Shell/ViewEnvironment.h"
#include "StandaloneModelParts.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>

using namespace orvane;
namespace Screenshots = orvane::testing::Screenshots;
using Screenshots::save;
using Screenshots::settle;

// One window, model and library serve for all the pictures, and each step builds on the state the
// last one left, so moving a block changes what later pictures show.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const QString folder = Screenshots::folder(argc, argv);

    orvane::testing::FakeEngineFolder engineFolder;
    orvane::testing::StandaloneModelParts parts(engineFolder);
    PlayerModelSetup setup = parts.modelSetup();
    PlayerModel model(parts.library, std::make_unique<orvane::testing::FakePlayer>(), std::move(setup));
    ViewEnvironment env(model, parts.library, parts.clock, parts.defaults);

    QWidget window;
    auto* content = new ContentView(env);
    Screenshots::showFilled(window, content, 1100, 700);
    settle(400);

    // Player mode with no video opened yet gives the empty state, so this picture has to come
    // before the open below.
    model.setMode(AppMode::player);
    settle(400);
    save(window, folder, "shell-empty.png");

    VideoMeta meta;
    meta.id = QStringLiteral("dQw4w9WgXcQ");
    meta.title = QStringLiteral("A very long conference talk about video players, resume "
                                "positions, chapters and everything in between — part 3");
    meta.duration = 3600;
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, parts.clock.now());
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    StreamRef stream;
    stream.url = QStringLiteral("https://media.example/video.mp4");
    // The expiry is counted from the same clock the model's parts use, so by that clock the stored
    // stream is good for another hour.
    stream.expires = parts.clock.now().addingSeconds(3600);
    entry.stream = stream;
    parts.library.upsert(entry);
    // Nothing awaits this task, as main is not a coroutine; the wait after it is the time the
    // opening gets.
    auto opening = model.open(meta.id);
    settle(800);
    // The tags in the message let a person see whether the banner prints them as typed.
    model.setError(QStringLiteral("This video is private. <b>Markup</b> stays text."));
    settle(400);
    save(window, folder, "shell-player-error.png");

    // The error is not cleared in between, so the same banner is pictured on the library side.
    model.setMode(AppMode::library);
    settle(400);
    save(window, folder, "shell-library-error.png");

    HoverTipDebug::shared().setForced(QStringLiteral("Dismiss"));
    settle(400);
    save(window, folder, "shell-forced-tip.png");
    // The forced tip lives in a shared object and would stay on in the pictures that follow.
    HoverTipDebug::shared().setForced(std::nullopt);

    model.setShowShortcuts(true);
    settle(400);
    if (auto* sheet = content->findChild<QDialog*>(QStringLiteral("shortcutsSheet")))
        save(*sheet, folder, "shell-shortcuts.png");
    model.setShowShortcuts(false);
    settle(400);

    QDialog* about = AboutPanel::show(&window);
    settle(400);
    save(*about, folder, "shell-about.png");
    // Deleted while the window still exists: Qt takes a deleted child off its parent's list, so
    // the window does not delete it again.
    delete about;
    return 0;
}
