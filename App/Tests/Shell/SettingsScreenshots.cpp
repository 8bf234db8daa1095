// Grabs the settings window's two tabs and a licence sheet to PNG files, to
// look at the real window under a display server (xvfb-run). Not a test:
//   SettingsScreenshots <output folder>
#include "FakeEngineFolder.h"
#include "Platform/Defaults/Defaults.h"
#include "Resolver/Engine.h"
#include "Shell/Acknowledgements.h"
#include "Shell/LicenceSheet.h"
#include "Shell/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs the event loop for the given time, so that paints, timers and process output are handled
// before a grab. A plain sleep would leave them waiting.
void settle(int ms = 300) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As a desktop session would have it.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Without an argument the pictures go to the system's temporary folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    if (qEnvironmentVariableIsEmpty("ORVANE_BUNDLE_DIR"))
        qputenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR);

    QTemporaryDir scratch;
    orvane::Defaults defaults(scratch.filePath(QStringLiteral("defaults.json")));
    // Stored before the window is built, so that its first picture already shows a long path.
    defaults.set<QString>(QStringLiteral("downloadFolder"),
                          QDir::homePath() + QStringLiteral("/Videos/Orvane/a folder with a rather "
                                                            "long name/that goes on/and on/Clips"));
    orvane::Engine::Setup setup;
    // Nothing creates this path in the fresh scratch folder, so the first window shows the engine
    // row without an engine.
    setup.candidates = {scratch.filePath(QStringLiteral("no-engine"))};
    setup.defaults = &defaults;
    orvane::SettingsWindow window(orvane::Engine::create(setup), defaults);
    window.show();
    settle();
    window.grab().save(out + QStringLiteral("/settings-general.png"));

    window.findChild<QTabWidget*>(QStringLiteral("settingsTabs"))->setCurrentIndex(1);
    settle();
    window.grab().save(out + QStringLiteral("/settings-ack.png"));

    window.findChild<QPushButton*>(QStringLiteral("ackLicence:FFmpeg"))->click();
    settle();
    if (orvane::LicenceSheet* sheet = window.acknowledgements()->sheet())
        sheet->grab().save(out + QStringLiteral("/settings-licence.png"));

    // The engine row while an update runs and after it, on the fake engine.
    orvane::testing::FakeEngineFolder folder;
    // The delay holds the answer back: the grab 300 ms after the click shows the update running,
    // and the one 2500 ms later shows the rejection with its reason.
    folder.writeJson(QStringLiteral("fake_update.json"),
                     orvane::json::Value{{"stdout", R"({"updated": false, "version": "2099.02.02",
                        "rejected": true, "reason": "the test video did not play"})"},
                                         {"delay", 1.0}});
    auto engine = orvane::Engine::create(folder.engineSetup(nullptr, &defaults));
    // The engine gets 1500 ms to start before the window is built, because the row does not
    // observe the engine and would go on showing the state it was drawn with.
    engine->start();
    settle(1500);
    orvane::SettingsWindow working(engine, defaults);
    // The selected tab is stored in the defaults, which both windows share, and the first window
    // left the second tab there.
    working.findChild<QTabWidget*>(QStringLiteral("settingsTabs"))->setCurrentIndex(0);
    working.show();
    settle();
    working.findChild<QPushButton*>(QStringLiteral("checkForUpdateButton"))->click();
    settle();
    working.grab().save(out + QStringLiteral("/settings-busy.png"));
    settle(2500);
    working.grab().save(out + QStringLiteral("/settings-status.png"));
    // Stopped by hand while the engine's folder still exists, as that is removed with the other
    // locals when main returns.
    engine->stop();
    return 0;
}
