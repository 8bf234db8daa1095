// "--selftest" on the built application, in the test's throwaway HOME whose
// places already hold a library, defaults, downloads, Trash and a sync
// folder: the run reports in its line protocol and ends with its status, and
// every file of the user's places is byte- and time-equal afterwards, since
// the run worked in a fresh data root of its own.
#include "ChildProcess.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace orvane {
namespace {

using fixtures::ChildProcess;
using namespace std::chrono_literals;

QString place(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QDir::homePath() + fallback : value;
}

void write(const QString& path, const QByteArray& data) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

struct Fingerprint {
    QByteArray digest;
    qint64 modified = 0;
    bool operator==(const Fingerprint&) const = default;
};

// Every file under the folders, by path, except the self-test roots.
std::map<QString, Fingerprint> fingerprints(const QStringList& folders) {
    std::map<QString, Fingerprint> all;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/Orvane/tmp/selftest-")))
                continue;
            QFile file(path);
            Fingerprint print;
            if (file.open(QIODevice::ReadOnly))
                print.digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
                print.modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
            all[path] = print;
        }
    }
    return all;
}

// The built application on the kit's fake engine, which knows no video: the
// run's checks fail, which is beside the point here.
struct FakeEngineBundle {
    FakeEngineBundle() {
        const QString engine = dir.filePath(QStringLiteral("Resources/engine"));
        EXPECT_TRUE(QDir().mkpath(engine + QStringLiteral("/python/bin")));
        QFile::link(QStringLiteral("/usr/bin/python3"),
                    engine + QStringLiteral("/python/bin/python3"));
        const QString fake = QStringLiteral(ORVANE_FIXTURES_DIR "/fake_engine.py");
        QFile::link(fake, engine + QStringLiteral("/resolverd.py"));
        QFile::link(fake, engine + QStringLiteral("/update_engine.py"));
        QFile runner(engine + QStringLiteral("/orvane-jsc"));
        EXPECT_TRUE(runner.open(QIODevice::WriteOnly));
        runner.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        QFile info(dir.filePath(QStringLiteral("Info.json")));
        EXPECT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(
            R"({"identifier": "app.orvane.selftest", "name": "Orvane", "shortVersion": "0.1.0"})");
    }
    // How the fake engine answers from now on (see fake_engine.py).
    void catalogue(const QByteArray& json) const {
        QFile file(dir.filePath(QStringLiteral("Resources/engine/catalogue.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    QTemporaryDir dir;
};

// A link the engine resolves to a file of the fixture server, and a
// playlist it lists.
const std::string kitLink = "https://example.com/talks/self-test";

QByteArray kitCatalogue(const fixtures::FixtureServer& server) {
    const fixtures::MediaFixtures& media = fixtures::MediaFixtures::get();
    // Built as QStrings: g++ 12 warns falsely on std::string concatenations.
    const QString relative = QString::fromStdString(
        std::filesystem::relative(media.path("progressive"), media.dir()).string());
    const QString file = QString::fromStdString(server.baseUrl()) + "/" + relative;
    return QStringLiteral(R"({"links": {"%1": {"result": {
        "id": "selftestclip", "title": "Self-test clip", "uploader": "Kit", "duration": 7200,
        "extractor_key": "Generic", "webpage_url": "%1",
        "formats": [{"format_id": "mp4", "url": "%2", "ext": "mp4",
                     "protocol": "http", "vcodec": "avc1.4d401e", "acodec": "mp4a.40.2"}]}}},
      "ops": {"list": {"result": {"title": "Kit list", "entries": [
        {"id": "kkkkkkkkkk1", "title": "One", "duration": 60},
        {"id": "kkkkkkkkkk2", "title": "Two", "duration": 60}]}}}})")
        .arg(QString::fromStdString(kitLink), file)
        .toUtf8();
}

// The run on the kit, as a child; asks no host but loopback.
std::vector<std::string> runOnKit(const FakeEngineBundle& bundle,
                                  const fixtures::FixtureServer& server,
                                  std::vector<std::string> environment, int* status) {
    std::vector<std::string> command{
        "/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
        "QT_QPA_PLATFORM=offscreen",
        "ORVANE_SKIP_SEGMENT_SERVICE=" + server.baseUrl() + "/no-segments"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), {ORVANE_APP_PATH, "--selftest", kitLink});
    ChildProcess app(command);
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = app.readLine(180s))
        lines.push_back(*line);
    *status = app.wait();
    return lines;
}

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

TEST(SelfTestOnTheBundle, LeavesTheUsersPlacesAsTheyWere) {
    const QString data = place("XDG_DATA_HOME", "/.local/share");
    const QString config = place("XDG_CONFIG_HOME", "/.config");
    const QString cache = place("XDG_CACHE_HOME", "/.cache");
    const QString home = QDir::homePath();
    ASSERT_TRUE(home.startsWith(QDir::tempPath().section('/', 0, 1)) || home != "/root")
        << "runs only in a throwaway HOME";
    write(data + "/Orvane/library.json", R"({"entries": {}})");
    write(data + "/Orvane/collections.json", R"({"collections": []})");
    write(config + "/Orvane/defaults.json",
          R"({"downloadFolder": ")" + home.toUtf8() + R"(/Videos/Orvane"})");
    write(home + "/Videos/Orvane/Kept video.mp4", "a download");
    write(data + "/Trash/files/old.txt", "trashed");
    write(data + "/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\n");
    QTemporaryDir sync;
    write(sync.filePath("Devices/mac.json"), R"({"id": "M"})");
    // The run's fixed names are created new: a link planted under one in the
    // run's folder must not be followed.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    write(victim, "keep me");

    const QStringList places{data, config, cache, home + "/Videos", sync.path()};
    const std::map<QString, Fingerprint> before = fingerprints(places);
    ASSERT_GE(before.size(), 7u);
    std::this_thread::sleep_for(20ms); // a rewrite would show in the times

    const fixtures::MediaFixtures& media = fixtures::MediaFixtures::get();
    fixtures::FixtureServer server(media.dir());
    FakeEngineBundle bundle;
    bundle.catalogue(kitCatalogue(server));
    ChildProcess app({"/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
                      "QT_QPA_PLATFORM=offscreen", "ORVANE_SYNC_DIR=" + sync.path().toStdString(),
                      "ORVANE_SKIP_SEGMENT_SERVICE=" + server.baseUrl() + "/no-segments",
                      ORVANE_APP_PATH, "--selftest", kitLink});

    // The root appears before the first line; plant the link in its
    // temporary folder while the run waits for playback.
    const QDir roots(cache + "/Orvane/tmp");
    QString root;
    for (int i = 0; i < 500 && root.isEmpty(); ++i) {
        const QStringList made = roots.entryList({"selftest-*"}, QDir::Dirs);
        if (!made.isEmpty())
            root = roots.filePath(made.front());
        else
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(root.isEmpty()) << "no self-test root under " << roots.path().toStdString();
    const QString runTemporary = root + "/cache/Orvane/tmp";
    ASSERT_TRUE(QDir().mkpath(runTemporary));
    ASSERT_TRUE(QFile::setPermissions(
        runTemporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::link(victim, runTemporary + "/orvane-snapshot.png"));

    std::vector<std::string> lines;
    while (const std::optional<std::string> line = app.readLine(180s))
        lines.push_back(*line);
    const int status = app.wait();

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "SELFTEST PASS muted \u2014 player.isMuted=true");
    const auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.size() > 16 && line.compare(line.size() - 7, 7, " FAILED") == 0 &&
               line.rfind("SELFTEST ", 0) == 0;
    });
    ASSERT_NE(summary, lines.end());
    EXPECT_EQ(status, 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "SELFTEST PASS add videos \u2014 2 from \u201cKit list\u201d \u00b7 2 new "
                        "\u00b7 in collection and at the end of Up Next"),
              lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "SELFTEST snapshot: " + runTemporary.toStdString() + "/orvane-snapshot.png"),
        lines.end());

    EXPECT_EQ(fingerprints(places), before);
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");

    // The run's own files stayed in its root, which outlives it.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(root).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(root + "/data/Orvane").isDir()) << "the library lives in the root";
    EXPECT_TRUE(QFileInfo(root + "/config/user-dirs.dirs").isFile());
    EXPECT_FALSE(QFileInfo::exists(root + "/no-sync-folder"));
}

// The kit's link on the real models: the run's lines come in the order of
// its groups, each group's own checks pass, and the summary counts the
// failed lines (the kit's clip has no chapters, captions or comments).
TEST(SelfTestOnTheBundle, ReportsItsGroupsInOrderOnTheRealModels) {
    fixtures::FixtureServer server(fixtures::MediaFixtures::get().dir());
    FakeEngineBundle bundle;
    bundle.catalogue(kitCatalogue(server));
    int status = -1;
    const std::vector<std::string> lines = runOnKit(bundle, server, {}, &status);
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";

    ASSERT_GE(lines.size(), 4u) << all;
    EXPECT_EQ(lines[0], "SELFTEST PASS muted \u2014 player.isMuted=true");
    EXPECT_EQ(lines[1], "SELFTEST PASS bundled engine \u2014 yt-dlp 2024.01.01 from " +
                            bundle.dir.filePath("Resources/engine").toStdString())
        << all;
    EXPECT_TRUE(startsWith(lines[2], "SELFTEST PASS resolve \u2014 ")) << all;
    EXPECT_EQ(lines[3], "SELFTEST video: Self-test clip (2:00:00)");
    EXPECT_TRUE(startsWith(lines[4], "SELFTEST PASS playback starts \u2014 time-to-play ") ||
                startsWith(lines[4], "SELFTEST FAIL playback starts \u2014 time-to-play "))
        << all;

    // Each group's lines follow the previous group's, in their own order.
    const std::vector<std::string> ordered = {
        "SELFTEST FAIL chapters \u2014 0",
        "SELFTEST FAIL heatmap \u2014 0 points",
        "SELFTEST FAIL transcript \u2014 0 lines",
        "SELFTEST caption tracks: ",
        "SELFTEST FAIL sponsorblock (hash-prefix)",
        "SELFTEST FAIL timeline preview (storyboard) \u2014 no storyboard after resolving",
        "SELFTEST FAIL comments \u2014 ",
        "SELFTEST FAIL search: over 20 min \u2014 2 results in ",
        "SELFTEST FAIL follow channel \u2014 no channel link after resolving",
        "SELFTEST PASS playlist lookup \u2014 \u201cKit list\u201d \u00b7 2 videos in ",
        "SELFTEST PASS link kinds",
        "SELFTEST PASS rule: Up Next \u2014 because it's in Up Next",
        "SELFTEST PASS rule: collection \u2014 because it's in Self-test rules",
        "SELFTEST PASS rule off: dequeued",
        "SELFTEST PASS space limit \u2014 watched one removed: true, Up Next waits: over your 5 "
        "GB limit",
        "SELFTEST PASS asked-for download not held \u2014 because you asked",
        "SELFTEST PASS rule: remove finished \u2014 2 days ago removed, today kept",
        "SELFTEST PASS remove from library",
        "SELFTEST PASS damaged download repaired \u2014 removed and queued again",
        "SELFTEST PASS rules restored",
        "SELFTEST PASS add videos \u2014 2 from \u201cKit list\u201d \u00b7 2 new \u00b7 in "
        "collection and at the end of Up Next",
        "SELFTEST snapshot: ",
    };
    auto at = lines.begin();
    for (const std::string& prefix : ordered) {
        at = std::find_if(at, lines.end(),
                          [&](const std::string& line) { return startsWith(line, prefix); });
        ASSERT_NE(at, lines.end()) << "no line \"" << prefix << "\" in its place:\n" << all;
        ++at;
    }
    const auto failed = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return startsWith(line, "SELFTEST FAIL ");
    });
    ASSERT_GT(failed, 0);
    EXPECT_EQ(lines.back(), "SELFTEST " + std::to_string(failed) + " FAILED") << all;
    EXPECT_EQ(status, 1);
    for (const std::string& line : lines)
        EXPECT_TRUE(startsWith(line, "SELFTEST ")) << line;
}

// Probe mode decode-checks the listed files, a line each in their order,
// and ends with status 0 whatever they hold; an empty list prints nothing.
TEST(SelfTestOnTheBundle, ProbeModeChecksOnlyTheListedFiles) {
    const fixtures::MediaFixtures& media = fixtures::MediaFixtures::get();
    fixtures::FixtureServer server(media.dir());
    FakeEngineBundle bundle;
    QTemporaryDir scratch;
    const QString whole = QString::fromStdString(media.path("progressive").string());
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString damaged = scratch.filePath("damaged.mp4");
    write(damaged, source.read(source.size() / 3));

    int status = -1;
    std::vector<std::string> lines =
        runOnKit(bundle, server,
                 {"ORVANE_PROBE=" + whole.toStdString() + "::" + damaged.toStdString()}, &status);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], "SELFTEST probe " + QFileInfo(whole).fileName().toStdString() +
                                         ": intact true \u00b7 "))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" \u00b7 ok")) << lines[0];
    EXPECT_EQ(lines[0].find(" 0 frames"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("level 0.0 "), std::string::npos) << lines[0];
    EXPECT_TRUE(startsWith(lines[1], "SELFTEST probe damaged.mp4: intact false \u00b7 "))
        << lines[1];
    EXPECT_EQ(status, 0);

    lines = runOnKit(bundle, server, {"ORVANE_PROBE=:"}, &status);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace orvane
