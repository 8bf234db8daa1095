// "--selftest" on the built application, in the test's throwaway HOME whose
// places already hold a library, defaults, downloads, Trash and a sync
// folder: the run reports in its line protocol and ends with its status, and
// every file of the user's places is byte- and time-equal afterwards, since
// the run worked in a fresh data root of its own.
#include "BundleRunSupport.h"
#include "ChildProcess.h"
#include "FakeEngineBundle.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "SelfTestSites.h"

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
using namespace bundlerun;
using namespace std::chrono_literals;

// The other sites on the loopback server, the fixture table that points the
// run at them, and a web engine that resolves no host but loopback: the test
// page names the video site's hosts, and no run may reach them.
struct OtherSites {
    OtherSites() : media(fixtures::MediaFixtures::get()), server(media.dir()), kit(server, media) {
        table = dir.filePath("fixtures.json").toStdString();
        kit.writeFixtureTable(table);
    }
    // The /usr/bin/env arguments that hand the run this world.
    std::vector<std::string> environment() const {
        return {"ORVANE_SELFTEST_FIXTURES=" + table,
                "ORVANE_SKIP_SEGMENT_SERVICE=" + server.baseUrl() + "/no-segments",
                "QTWEBENGINE_CHROMIUM_FLAGS=" +
                    qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString() +
                    " \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\""};
    }
    const fixtures::MediaFixtures& media;
    fixtures::FixtureServer server;
    fixtures::SelfTestSites kit;
    QTemporaryDir dir;
    std::string table;
};

// The built application on the kit's fake engine, which knows no video: the
// run's checks fail, which is beside the point here.
struct FakeEngineBundle {
    FakeEngineBundle() { fixtures::writeFakeEngineBundle(path(), "app.orvane.selftest"); }
    std::filesystem::path path() const { return dir.path().toStdString(); }
    // How the fake engine answers from now on (see fake_engine.py).
    void catalogue(const QByteArray& json) const {
        fixtures::writeFakeEngineCatalogue(path(), json.toStdString());
    }
    void catalogue(const nlohmann::ordered_json& json) const {
        fixtures::writeFakeEngineCatalogue(path(), json);
    }
    QTemporaryDir dir;
};

// The run's own video: a link the engine resolves to a file of the fixture
// server (no chapters, captions or comments, so those checks fail). Two
// hours long, for the space-limit check's size estimate; the file is as
// long as the site says, as a download shorter than that counts as damaged.
const std::string runLink = "https://example.com/videos/self-test";

void addRunVideo(nlohmann::ordered_json& book, const OtherSites& sites) {
    // Built as QStrings: g++ 12 warns falsely on std::string concatenations.
    const QString relative = QString::fromStdString(
        std::filesystem::relative(sites.media.path("run_progressive"), sites.media.dir()).string());
    const QString file = QString::fromStdString(sites.server.baseUrl()) + "/" + relative;
    book["links"][runLink] =
        nlohmann::ordered_json::parse(QStringLiteral(R"({"result": {
        "id": "selftestclip", "title": "Self-test clip", "uploader": "Kit", "duration": 7200,
        "extractor_key": "Generic", "webpage_url": "%1",
        "formats": [{"format_id": "mp4", "url": "%2", "ext": "mp4",
                     "protocol": "http", "vcodec": "avc1.4d401e", "acodec": "mp4a.40.2"}]}})")
                                          .arg(QString::fromStdString(runLink), file)
                                          .toStdString());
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

    FakeEngineBundle bundle;
    // The other sites answer, so the other-site group goes by quickly; the
    // playlist does not.
    const OtherSites sites;
    nlohmann::ordered_json book = sites.kit.catalogue();
    book["links"].erase(sites.kit.playlist);
    addRunVideo(book, sites);
    bundle.catalogue(book);
    std::vector<std::string> command{
        "/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
        "QT_QPA_PLATFORM=offscreen", "ORVANE_SYNC_DIR=" + sync.path().toStdString(),
        "ORVANE_TEST_DOWNLOAD=30"};
    for (const std::string& setting : sites.environment())
        command.push_back(setting);
    command.insert(command.end(), {ORVANE_APP_PATH, "--selftest", runLink});
    ChildProcess app(command);

    // The root appears before the first line; plant the link in its
    // temporary folder while the run waits for playback.
    const QDir roots(cache + "/Orvane/tmp");
    QString root;
    // A busy machine may take far longer than usual to start the application.
    const auto rootDeadline = std::chrono::steady_clock::now() + 60s;
    while (root.isEmpty() && std::chrono::steady_clock::now() < rootDeadline) {
        const QStringList made = roots.entryList({"selftest-*"}, QDir::Dirs);
        if (!made.isEmpty())
            root = roots.filePath(made.front());
        else
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(root.isEmpty()) << "no self-test root under " << roots.path().toStdString();
    // The run makes its own folders in the root, each of them new, and
    // writes its user-dirs file last: a folder made before that would stop it.
    while (!QFileInfo::exists(root + "/config/user-dirs.dirs") &&
           std::chrono::steady_clock::now() < rootDeadline)
        std::this_thread::sleep_for(10ms);
    const QString runTemporary = root + "/cache/Orvane/tmp";
    ASSERT_TRUE(QDir().mkpath(runTemporary));
    ASSERT_TRUE(QFile::setPermissions(
        runTemporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    for (const char* name :
         {"orvane-snapshot.png", "orvane-selftest-page.html", "orvane-dl-other.mp4",
          "orvane-clip-other.mp4", "orvane-portable-other.mp4"})
        ASSERT_TRUE(QFile::link(victim, runTemporary + "/" + name)) << name;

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
                        "SELFTEST FAIL add videos \u2014 playlist lookup failed"),
              lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "SELFTEST snapshot: " + runTemporary.toStdString() + "/orvane-snapshot.png"),
        lines.end());

    EXPECT_EQ(fingerprints(places), before);
    // The group's files were written in place of the links, not through them.
    for (const char* name :
         {"page scan", "other site: download", "other site: clip", "other site: copy for iPhone"})
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [name](const std::string& line) {
                                   return line.rfind(std::string("SELFTEST PASS ") + name, 0) == 0;
                               }),
                  lines.end())
            << name;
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

// The key the other-site group noted for the direct file, from its line.
std::string streamKey(const RunOutcome& run) {
    const std::string line = run.find("SELFTEST PASS other site: length from the stream \u2014 ");
    const std::size_t from = line.find("generic.");
    if (from == std::string::npos)
        return {};
    return line.substr(from, line.find(" \u00b7 ", from) - from);
}

RunOutcome runSelfTest(const FakeEngineBundle& bundle, const OtherSites& sites,
                       std::vector<std::string> settings, const std::string& link) {
    std::vector<std::string> command{"/usr/bin/env",
                                     "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
                                     "QT_QPA_PLATFORM=offscreen"};
    for (const std::string& setting : sites.environment())
        command.push_back(setting);
    command.insert(command.end(), settings.begin(), settings.end());
    command.insert(command.end(), {ORVANE_APP_PATH, "--selftest", link});
    return bundlerun::run(command, 180s);
}

// The run's video, the kit's playlist and other sites on the real models:
// the run's lines come in the order of its groups, the groups that the kit
// serves pass, the other-site group with its downloads, and the summary
// counts the failed lines (the run's clip has no chapters, captions or
// comments).
TEST(SelfTestOnTheBundle, ReportsItsGroupsInOrderOnTheRealModels) {
    const OtherSites sites;
    FakeEngineBundle bundle;
    nlohmann::ordered_json book = sites.kit.catalogue();
    addRunVideo(book, sites);
    bundle.catalogue(book);

    const RunOutcome run = runSelfTest(bundle, sites, {"ORVANE_TEST_DOWNLOAD=30"}, runLink);
    const std::vector<std::string>& lines = run.lines;
    const std::string all = run.all();
    ASSERT_GE(lines.size(), 5u) << all;
    EXPECT_EQ(lines[0], "SELFTEST PASS muted \u2014 player.isMuted=true");
    EXPECT_EQ(lines[1], "SELFTEST PASS bundled engine \u2014 yt-dlp 2024.01.01 from " +
                            fixtures::fakeEngineDir(bundle.path()).string())
        << all;
    EXPECT_TRUE(startsWith(lines[2], "SELFTEST PASS resolve \u2014 ")) << all;
    EXPECT_EQ(lines[3], "SELFTEST video: Self-test clip (2:00:00)");
    EXPECT_TRUE(startsWith(lines[4], "SELFTEST PASS playback starts \u2014 time-to-play ") ||
                startsWith(lines[4], "SELFTEST FAIL playback starts \u2014 time-to-play "))
        << all;

    // Each line follows the one before it, in this order.
    const std::vector<std::string> ordered = {
        "SELFTEST FAIL chapters \u2014 0",
        "SELFTEST FAIL heatmap \u2014 0 points",
        "SELFTEST FAIL transcript \u2014 0 lines",
        "SELFTEST caption tracks: ",
        "SELFTEST FAIL sponsorblock (hash-prefix)",
        "SELFTEST FAIL timeline preview (storyboard) \u2014 no storyboard after resolving",
        "SELFTEST FAIL comments \u2014 ",
        "SELFTEST FAIL search: over 20 min \u2014 ",
        "SELFTEST FAIL follow channel \u2014 no channel link after resolving",
        "SELFTEST PASS playlist lookup \u2014 \u201cKit list\u201d \u00b7 2 videos in ",
        "SELFTEST PASS link kinds",
        "SELFTEST PASS rule: Up Next \u2014 because it's in Up Next",
        "SELFTEST PASS rule: collection \u2014 because it's in Self-test rules",
        "SELFTEST PASS rule off: dequeued",
        "SELFTEST PASS space limit \u2014 watched one removed: true, Up Next waits: over your 5 GB "
        "limit",
        "SELFTEST PASS asked-for download not held \u2014 because you asked",
        "SELFTEST PASS rule: remove finished \u2014 2 days ago removed, today kept",
        "SELFTEST PASS remove from library",
        "SELFTEST PASS damaged download repaired \u2014 removed and queued again",
        "SELFTEST PASS rules restored",
        "SELFTEST PASS add videos \u2014 2 from \u201cKit list\u201d \u00b7 2 new \u00b7 in "
        "collection and at the end of Up Next",
        "SELFTEST PASS link kinds: other sites",
        "SELFTEST PASS page scan \u2014 5 videos: jNQXAC9IVRw, dQw4w9WgXcQ, 9bZkp7q5f0w, " +
            sites.kit.talkPage + ", https://placehold.co/clip.mp4",
        "SELFTEST PASS page scan: TED \u2014 10 talks in ",
        "SELFTEST PASS sign-in message \u2014 This site needs a sign-in, which Orvane doesn't do.",
        "SELFTEST PASS other site: file \u2014 archiveorg.kit_item \u00b7 long.mp4 \u00b7 t=",
        "SELFTEST PASS other site: reopen by key",
        "SELFTEST PASS other site: download \u2014 30s \u00b7 ",
        "SELFTEST PASS other site: clip \u2014 ",
        "SELFTEST PASS other site: copy for iPhone \u2014 avc1 36p",
        "SELFTEST PASS other site: length from the stream \u2014 generic.",
        "SELFTEST PASS other site: HLS \u2014 tedtalk.2024 \u00b7 127.0.0.1",
        "SELFTEST PASS other site: VTT transcript \u2014 25 paragraphs from ",
        "SELFTEST PASS other site: no SponsorBlock or comments",
        "SELFTEST snapshot: ",
        "SELFTEST FAIL attributions \u2014 missing licence text: ",
        "SELFTEST FAIL bundle unmodified",
    };
    auto at = lines.begin();
    for (const std::string& prefix : ordered) {
        at = std::find_if(at, lines.end(),
                          [&](const std::string& line) { return startsWith(line, prefix); });
        ASSERT_NE(at, lines.end()) << "no line \"" << prefix << "\" in its place:\n" << all;
        ++at;
    }
    EXPECT_NE(run.find("SELFTEST PASS page scan: TED")
                  .find("looked up tedtalk.101, tedtalk.102, tedtalk.103"),
              std::string::npos)
        << all;
    const auto failed = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return startsWith(line, "SELFTEST FAIL ");
    });
    EXPECT_EQ(lines.back(), "SELFTEST " + std::to_string(failed) + " FAILED") << all;
    EXPECT_EQ(run.status, 1);
    for (const std::string& line : lines)
        EXPECT_TRUE(startsWith(line, "SELFTEST ")) << line;

    // What the group added is gone again, and so are its files.
    const QByteArray library = run.library();
    ASSERT_FALSE(library.isEmpty()) << run.root.toStdString();
    const std::string fileKey = streamKey(run);
    ASSERT_FALSE(fileKey.empty()) << all;
    for (const std::string& key :
         {std::string("archiveorg.kit_item"), std::string("tedtalk.2024"), fileKey})
        EXPECT_FALSE(library.contains(QByteArray::fromStdString('"' + key + '"'))) << key;
    EXPECT_TRUE(library.contains("\"generic.selftestclip\"")) << "the run's own video stays";
    EXPECT_TRUE(QDir(run.root + "/cache/Orvane/tmp")
                    .entryList({"orvane-*other*", "orvane-selftest-page*"})
                    .isEmpty());
}

// Without ORVANE_TEST_DOWNLOAD the group leaves out its three download
// checks; a direct file already in the library (here the run's own video)
// keeps its entry after the group opened it again.
TEST(SelfTestOnTheBundle, WithoutDownloadsAnEarlierGenericEntryStays) {
    const OtherSites sites;
    FakeEngineBundle bundle;
    bundle.catalogue(sites.kit.catalogue());
    const RunOutcome run =
        runSelfTest(bundle, sites, {"ORVANE_TEST_DOWNLOAD=abc"}, sites.kit.archiveFile);
    const std::string all = run.all();
    std::vector<std::string> group;
    for (const std::string& line : run.lines)
        if (line.find(" other site") != std::string::npos ||
            line.find(" page scan") != std::string::npos ||
            line.find(" link kinds") != std::string::npos ||
            line.find(" sign-in message") != std::string::npos)
            group.push_back(line.substr(0, line.find(" —")));
    const std::vector<std::string> expected = {
        "SELFTEST PASS link kinds",
        "SELFTEST PASS link kinds: other sites",
        "SELFTEST PASS page scan",
        "SELFTEST PASS page scan: TED",
        "SELFTEST PASS sign-in message",
        "SELFTEST PASS other site: file",
        "SELFTEST PASS other site: reopen by key",
        "SELFTEST PASS other site: length from the stream",
        "SELFTEST PASS other site: HLS",
        "SELFTEST PASS other site: VTT transcript",
        "SELFTEST PASS other site: no SponsorBlock or comments",
    };
    EXPECT_EQ(group, expected) << all;
    const std::string key = streamKey(run);
    ASSERT_EQ(key.rfind("generic.", 0), 0u) << all;
    const QByteArray library = run.library();
    EXPECT_TRUE(library.contains(QByteArray::fromStdString("\"" + key + "\""))) << key;
    EXPECT_FALSE(library.contains("archiveorg.kit_item"));
    EXPECT_FALSE(library.contains("tedtalk.2024"));
}

// Probe mode decode-checks the listed files, a line each in their order,
// and ends with status 0 whatever they hold; an empty list prints nothing.
TEST(SelfTestOnTheBundle, ProbeModeChecksOnlyTheListedFiles) {
    const OtherSites sites;
    FakeEngineBundle bundle;
    QTemporaryDir scratch;
    const QString whole = QString::fromStdString(sites.media.path("progressive").string());
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString damaged = scratch.filePath("damaged.mp4");
    write(damaged, source.read(source.size() / 3));

    RunOutcome run = runSelfTest(
        bundle, sites, {"ORVANE_PROBE=" + whole.toStdString() + "::" + damaged.toStdString()},
        runLink);
    ASSERT_EQ(run.lines.size(), 2u) << run.all();
    const std::string& first = run.lines[0];
    EXPECT_TRUE(startsWith(first, "SELFTEST probe " + QFileInfo(whole).fileName().toStdString() +
                                      ": intact true \u00b7 "))
        << first;
    EXPECT_TRUE(first.ends_with(" \u00b7 ok")) << first;
    EXPECT_EQ(first.find(" 0 frames"), std::string::npos) << first;
    EXPECT_EQ(first.find("level 0.0 "), std::string::npos) << first;
    EXPECT_TRUE(startsWith(run.lines[1], "SELFTEST probe damaged.mp4: intact false \u00b7 "))
        << run.lines[1];
    EXPECT_EQ(run.status, 0);

    run = runSelfTest(bundle, sites, {"ORVANE_PROBE=:"}, runLink);
    EXPECT_TRUE(run.lines.empty()) << run.all();
    EXPECT_EQ(run.status, 0);
}

// With ORVANE_TEST_SYNC the sync stretch runs after the other-site group in
// the folder ORVANE_SYNC_DIR names: the run's video (another site's long
// file) goes there as a 30-second copy, the made-up phone's link brings the
// fixture video (the kit's DASH tracks), a serve pause of 0 s prints its two
// lines, and the folder is empty of videos again at the end.
TEST(SelfTestOnTheBundle, RunsTheSyncStretchInItsPlace) {
    OtherSites sites;
    FakeEngineBundle bundle;
    nlohmann::ordered_json book = sites.kit.catalogue();
    const std::string base = sites.server.baseUrl();
    const auto media = [&](const char* item) {
        return base + "/" + sites.media.item(item).at("path").get<std::string>();
    };
    sites.server.addRoute({.path = "/thumbs/sync-run.jpg", .body = std::string(4000, 'j')});
    const std::string link = "https://example.com/videos/sync-self-test";
    book["links"][link] = {{"result",
                            {{"id", "syncrun"},
                             {"title", "Sync run film"},
                             {"uploader", "Kit"},
                             {"duration", 596},
                             {"thumbnail", base + "/thumbs/sync-run.jpg"},
                             {"extractor_key", "Generic"},
                             {"webpage_url", link},
                             {"formats",
                              {{{"format_id", "mp4"},
                                {"url", media("archive_long")},
                                {"ext", "mp4"},
                                {"protocol", "http"},
                                {"vcodec", "avc1.42c00c"},
                                {"acodec", "mp4a.40.2"},
                                {"height", 36}}}}}}};
    const auto dash = [&](const char* itag, const char* item, const char* vcodec,
                          const char* acodec) {
        // The site's track addresses always carry a query.
        return nlohmann::ordered_json{
            {"format_id", itag},       {"url", media(item) + "?itag=" + itag},
            {"vcodec", vcodec},        {"acodec", acodec},
            {"container", "mp4_dash"}, {"ext", "mp4"},
            {"protocol", "https"},     {"tbr", 100}};
    };
    nlohmann::ordered_json video = dash("v180", "dash_video_h264_180", "avc1.4d400d", "none");
    video["height"] = 180;
    nlohmann::ordered_json audio = dash("aen", "dash_audio_aac_en", "none", "mp4a.40.2");
    audio["language"] = "en";
    book["links"]["https://www.youtube.com/watch?v=jNQXAC9IVRw"] = {
        {"result",
         {{"id", "jNQXAC9IVRw"},
          {"title", "Me at the zoo"},
          {"channel", "jawed"},
          {"duration", 12},
          {"extractor_key", "Youtube"},
          {"formats", {video, audio}}}}};
    bundle.catalogue(book);
    QTemporaryDir sync;
    const std::string folder = QFileInfo(sync.path()).canonicalFilePath().toStdString();

    const RunOutcome run =
        runSelfTest(bundle, sites,
                    {"ORVANE_TEST_SYNC=1", "ORVANE_SYNC_DIR=" + sync.path().toStdString(),
                     "ORVANE_TEST_SYNC_SERVE=0", "ORVANE_THUMBNAIL_BASE=" + base},
                    link);
    const std::string all = run.all();
    const std::vector<std::string> ordered = {
        "SELFTEST PASS other site: no SponsorBlock or comments",
        "SELFTEST PASS sync folder \u2014 " + folder,
        "SELFTEST PASS send to iPhone & iPad \u2014 avc1 36p \u00b7 30s \u00b7 ",
        "SELFTEST PASS never re-encoded: AV1 or H.264 \u2014 avc1",
        "SELFTEST PASS thumbnail",
        "SELFTEST PASS not recorded as this Mac's download",
        "SELFTEST PASS positions out \u2014 1 videos",
        "SELFTEST PASS positions in (newest wins) \u2014 ",
        "SELFTEST PASS Library.json \u2014 ",
        "SELFTEST PASS device file",
        "SELFTEST PASS link from iPhone \u2014 ready \u00b7 ",
        "SELFTEST PASS rules from iPhone \u2014 limit 25 GB",
        "SELFTEST PASS links turned off \u2014 Turned off in Orvane on ",
        "SELFTEST PASS share choice \u2014 zoo copy ",
        "SELFTEST PASS leftover Meta cleared",
        "SELFTEST serving " + folder + " for 0s",
        "SELFTEST served: 2 videos, [] devices seen",
        "SELFTEST PASS finished Up Next video stays",
        "SELFTEST PASS finished a day ago: removed",
        "SELFTEST PASS remove from iPhone & iPad \u2014 0 files left",
        "SELFTEST snapshot: ",
    };
    auto at = run.lines.begin();
    for (const std::string& prefix : ordered) {
        at = std::find_if(at, run.lines.end(),
                          [&](const std::string& line) { return startsWith(line, prefix); });
        ASSERT_NE(at, run.lines.end()) << "no line \"" << prefix << "\" in its place:\n" << all;
        ++at;
    }
    EXPECT_NE(
        run.find("SELFTEST PASS positions in (newest wins) \u2014 ").find("321, from Test iPhone"),
        std::string::npos)
        << all;
    // The folder keeps the phone's three requests and their answers, and no
    // video; the fixture video left the run's library again.
    EXPECT_EQ(QDir(sync.filePath("Requests")).entryList({"*.json"}).size(), 3);
    EXPECT_EQ(QDir(sync.filePath("Status")).entryList({"*.json"}).size(), 3);
    EXPECT_TRUE(QDir(sync.filePath("Videos")).entryList(QDir::Files).isEmpty());
    // The engine's own state stays in the run's data folder.
    EXPECT_FALSE(QFileInfo::exists(sync.filePath(".mac-state.json")));
    EXPECT_TRUE(QFileInfo(run.root + "/data/Orvane/sync.json").isFile());
    EXPECT_FALSE(run.library().contains("\"jNQXAC9IVRw\"")) << run.root.toStdString();
}

} // namespace
} // namespace orvane
