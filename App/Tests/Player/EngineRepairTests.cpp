// The engine's repair chain through the real engine scripts (Debian's yt-dlp
// and update_engine.py from the bundle) on an overlay seeded with a verified
// release: a dead link costs the engine nothing, and a roll-back never
// deletes the release it leaves.
#include "FakeEngineFolder.h"
#include "FakePlayer.h"
#include "FixtureModelSetup.h"
#include "FixtureServer.h"
#include "OpenToTheEnd.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Json/Json.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Resolver/Engine.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::testing {
namespace {

// Runs the real engine scripts on a temporary overlay that holds copies of the system's yt-dlp
// under made-up version numbers. The set-up seeds a release and points updates at a loopback
// server before the engine is created; each test then writes the state file naming the current and
// previous release. After a dead link is opened or a roll-back asked for, the tests compare the
// state file and the version folders with what was seeded. The server's record of requests shows
// whether an update was tried.
const QString release = QStringLiteral("2099.01.01");

class EngineRepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        overlay = root.filePath(QStringLiteral("overlay"));
        ASSERT_TRUE(QDir().mkpath(overlay + QStringLiteral("/versions")));
        seedRelease(release);
        // Any update would ask the loopback server, which has no channel.
        writeFile(QStringLiteral("update-settings.json"),
                  QStringLiteral(R"({"testChannel": {"baseURL": "%1", "keyring": "%2"}})")
                      .arg(QString::fromStdString(web.url("/channels")),
                           root.filePath(QStringLiteral("no-keyring.asc")))
                      .toUtf8());
        // The overlay, its release and the update settings are in place by now, so the engine
        // finds them whenever it first looks.
        engine = Engine::create(bundledEngineSetup(QStringLiteral(ORVANE_BUNDLE_DIR), root));
        ASSERT_TRUE(engine->isAvailable());
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
        dash = DASHSynth::create(loader);
        hls = HLSRewriter::create(loader);
        library = std::make_unique<Library>(root.filePath(QStringLiteral("Orvane")), clock);
    }
    // The model goes first, while the engine and library it was built on are still there, and
    // events still queued are then handled before the fixture's members are destroyed.
    void TearDown() override {
        model.reset();
        QCoreApplication::processEvents();
    }

    // The system's yt-dlp under another version number, as an installed
    // release of the overlay lies.
    void seedRelease(const QString& version) {
        // Python itself is asked where the package lies, so the path does not depend on how the
        // system has installed it.
        QProcess where;
        where.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import os, yt_dlp; print(os.path.dirname(yt_dlp.__file__))")});
        ASSERT_TRUE(where.waitForFinished(30000));
        const std::filesystem::path package =
            QString::fromUtf8(where.readAllStandardOutput()).trimmed().toStdString();
        const std::filesystem::path target =
            (overlay + QStringLiteral("/versions/") + version + QStringLiteral("/yt_dlp"))
                .toStdString();
        // The version's folder does not exist yet, and the recursive copy would create only the
        // last folder of the path, not its parents.
        std::filesystem::create_directories(target);
        std::filesystem::copy(package, target, std::filesystem::copy_options::recursive);
        QFile versionFile(QString::fromStdString((target / "version.py").string()));
        ASSERT_TRUE(versionFile.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(versionFile.readAll());
        versionFile.close();
        // Only the version string is changed, so the copy works like the system's yt-dlp but
        // reports the seeded number, which the roll-back test later asks the engine for.
        text.replace(QRegularExpression(QStringLiteral("__version__ = '[^']*'")),
                     QStringLiteral("__version__ = '%1'").arg(version));
        ASSERT_TRUE(versionFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        versionFile.write(text.toUtf8());
    }
    void writeFile(const QString& name, const QByteArray& bytes) {
        // QSaveFile puts the file in place only on commit, so a failed write cannot leave a
        // half-written state or settings file in the overlay.
        QSaveFile file(overlay + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }
    // An unreadable or missing file gives empty bytes; the tests compare the raw bytes, so even a
    // rewrite with the same meaning but another layout would be noticed.
    QByteArray state() const {
        QFile file(overlay + QStringLiteral("/state.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sorted by name, so the result can be compared with a plain list in which the older release
    // comes first.
    QStringList installed() const {
        return QDir(overlay + QStringLiteral("/versions"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    PlayerModel& startModel() {
        model = std::make_unique<PlayerModel>(
            *library, std::make_unique<FakePlayer>(),
            fixtureModelSetup(clock, *defaults, *engine, *dash, *hls));
        return *model;
    }
    void openAndWait(const QString& link) {
        ASSERT_TRUE(openToTheEnd(*model, link, 120000)) << "open never ended";
    }

    // QCoreApplication keeps a reference to argc, so it is a member declared before app and
    // outlives it. The order of the members matters further down as well: they are destroyed from
    // the last to the first, the model before the library, engine and clock it uses, and app after
    // all of these.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    VirtualClock clock;
    QTemporaryDir root;
    QString overlay;
    fixtures::FixtureServer web;
    std::shared_ptr<Engine> engine;
    std::unique_ptr<Defaults> defaults;
    ResourceLoader loader;
    std::shared_ptr<DASHSynth> dash;
    std::shared_ptr<HLSRewriter> hls;
    std::unique_ptr<Library> library;
    std::unique_ptr<PlayerModel> model;
};

TEST_F(EngineRepairTest, ADeadLinkLeavesTheInstalledReleaseInUse) {
    // The first release installed: its previous one is the system's yt-dlp.
    writeFile(QStringLiteral("state.json"),
              QStringLiteral(R"({"current": "%1", "previous": null})").arg(release).toUtf8());
    // Taken before the model starts, so any change by the repair chain shows as a difference.
    const QByteArray seeded = state();
    PlayerModel& m = startModel();
    // A missing page (404) and an address too long for the server (414).
    for (const std::string& path :
         {std::string("/no-such-page.html"), "/" + std::string(70000, 'a')}) {
        // Cut to 20 characters, as the second path is 70,000 characters long and would swamp a
        // failure message.
        SCOPED_TRACE(path.substr(0, 20));
        openAndWait(QString::fromStdString(web.url(path)));
        // The link must fail for the user as well; without an error, an untouched engine would
        // prove nothing about repairs.
        ASSERT_TRUE(m.error());
        EXPECT_FALSE(m.loading());
        EXPECT_EQ(installed(), QStringList{release});
        EXPECT_EQ(state(), seeded);
    }
    EXPECT_TRUE(web.requestsTo("/channels").empty());
    for (const fixtures::RecordedRequest& request : web.requests())
        EXPECT_FALSE(request.path.starts_with("/channels")) << request.path;

    // Asked to roll back anyway, there is nothing before the release.
    bool rolledBack = true;
    // The flag starts as true, so the false expected below can only come from the call. With
    // previous set to null the roll-back must answer false rather than throw.
    ASSERT_NO_THROW(rolledBack = waitForTask(engine->rollback(), std::chrono::seconds(60)));
    EXPECT_FALSE(rolledBack);
    EXPECT_EQ(installed(), QStringList{release});
    EXPECT_EQ(state(), seeded);
}

TEST_F(EngineRepairTest, ARollBackKeepsTheReleaseItLeaves) {
    const QString newer = QStringLiteral("2099.02.02");
    seedRelease(newer);
    writeFile(
        QStringLiteral("state.json"),
        QStringLiteral(R"({"current": "%1", "previous": "%2"})").arg(newer, release).toUtf8());
    bool rolledBack = false;
    ASSERT_NO_THROW(rolledBack = waitForTask(engine->rollback(), std::chrono::seconds(60)));
    EXPECT_TRUE(rolledBack);
    // Both folders are still there: the roll-back changes which release is in use and does not
    // remove the newer one.
    EXPECT_EQ(installed(), (QStringList{release, newer}));
    // The two names have changed places, so the release just left is now the previous one.
    const QJsonObject swapped = QJsonDocument::fromJson(state()).object();
    EXPECT_EQ(swapped.value(QStringLiteral("current")).toString(), release);
    EXPECT_EQ(swapped.value(QStringLiteral("previous")).toString(), newer);
    // The restarted engine runs the release it went back to.
    const QByteArray version =
        waitForTask(engine->request(json::Value{{"op", "version"}}), std::chrono::seconds(60));
    // The answer comes from the engine itself, so this checks the code that is running and not
    // just what the state file says.
    EXPECT_TRUE(version.contains(release.toUtf8())) << version.toStdString();
}

} // namespace
} // namespace orvane::testing
