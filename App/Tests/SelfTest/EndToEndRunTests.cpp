// "--selftest" on the built, signed bundle as CI runs it: the whole fixture
// kit on loopback stands in for the video site, the other sites, the
// skip-segment service, the live stream and the engine's update channel, and
// every check passes without any host but loopback; and the short runs of the
// same kit, one with a fault in it and one on the DASH branch.
#include "BundleRunSupport.h"
#include "QStringPrinter.h"
#include "SelfTestKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace orvane {
namespace {

using namespace bundlerun;
using namespace std::chrono_literals;
using fixtures::SelfTestKit;

std::filesystem::path bundleEngine() {
    return std::filesystem::path(ORVANE_APP_PATH).parent_path().parent_path() / "Resources/engine";
}

std::vector<std::string> command(const SelfTestKit& kit, const std::vector<std::string>& settings) {
    std::vector<std::string> argv{"/usr/bin/env", "QT_QPA_PLATFORM=offscreen"};
    for (const std::string& setting : kit.environment())
        argv.push_back(setting);
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.insert(argv.end(), {ORVANE_APP_PATH, "--selftest", kit.runLink});
    return argv;
}

RunOutcome runWith(const SelfTestKit& kit, const std::vector<std::string>& settings) {
    return run(command(kit, settings), 240s);
}

std::string trappedText(const SelfTestKit& kit) {
    std::string text;
    for (const fixtures::RecordedRequest& request : kit.trapped())
        text += request.method + " " + request.path + " host " +
                request.header("host").value_or("?") + "\n";
    return text;
}

// The lines' check names, for a failure message.
std::string failedLines(const RunOutcome& run) {
    std::string text;
    for (const std::string& line : run.every("SELFTEST FAIL "))
        text += line + "\n";
    return text;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SelfTestEndToEnd, EveryCheckPassesOfflineOnTheBuiltBundle) {
    const QString home = QDir::homePath();
    const QStringList places{place("XDG_DATA_HOME", "/.local/share"),
                             place("XDG_CONFIG_HOME", "/.config"),
                             place("XDG_CACHE_HOME", "/.cache"), home + "/Videos"};
    write(places[0] + "/Orvane/library.json", R"({"entries": {}})");
    write(places[1] + "/Orvane/defaults.json", R"({"muted": false})");
    write(home + "/Videos/Orvane/Kept video.mp4", "a download");
    const std::map<QString, Fingerprint> before = fingerprints(places);
    std::this_thread::sleep_for(20ms); // a rewrite would show in the times

    const SelfTestKit kit(bundleEngine());
    QTemporaryDir sync;
    const RunOutcome run = runWith(kit, {"ORVANE_TEST_DOWNLOAD=30", "ORVANE_TEST_SYNC=1",
                                         "ORVANE_SYNC_DIR=" + sync.path().toStdString(),
                                         "ORVANE_TEST_LIVE=1", "ORVANE_TEST_UPDATE=test"});
    const std::string all = run.all();
    ASSERT_FALSE(run.lines.empty());
    for (const std::string& line : run.lines)
        EXPECT_TRUE(startsWith(line, "SELFTEST ")) << line;
    EXPECT_EQ(run.lines.back(), "SELFTEST ALL PASS") << failedLines(run) << "\n" << all;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(trappedText(kit), "") << "reached beyond loopback";

    // The optional groups ran, each in its place.
    for (const char* name :
         {"download compatible plays", "download best plays", "download through the queue",
          "offline playback", "timeline preview (downloaded file)", "clip export", "live stream",
          "engine update (test)", "attributions", "bundle unmodified"})
        EXPECT_FALSE(run.find(std::string("SELFTEST PASS ") + name).empty()) << name << "\n" << all;
    EXPECT_EQ(run.find("SELFTEST PASS engine update (test)"),
              std::string("SELFTEST PASS engine update (test) \u2014 ") +
                  SelfTestKit::engineVersion + " \u2192 " + SelfTestKit::offeredVersion +
                  ", resolve after restart: true");

    // Two comments naming the same ten seconds make one timeline mark.
    EXPECT_TRUE(startsWith(run.find("SELFTEST PASS comments"),
                           "SELFTEST PASS comments \u2014 2 comments \u00b7 1 timeline marks"))
        << all;

    EXPECT_EQ(fingerprints(places), before);
    // What a run leaves: its downloads and picture in its own temporary
    // folder, not the clip; the engine's update in the overlay of its root.
    ASSERT_FALSE(run.root.isEmpty());
    const QString temporary = run.root + "/cache/Orvane/tmp/";
    for (const char* name :
         {"orvane-dl-compatible.mp4", "orvane-dl-best.mp4", "orvane-snapshot.png"})
        EXPECT_TRUE(QFileInfo(temporary + name).isFile()) << name;
    EXPECT_FALSE(QFileInfo::exists(temporary + "orvane-clip.mp4"));
    const QByteArray state = readFile(run.root + "/data/Orvane/engine-overlay/state.json");
    EXPECT_TRUE(state.contains(SelfTestKit::offeredVersion)) << state.toStdString();
    EXPECT_TRUE(run.library().contains(SelfTestKit::runVideoID));
    EXPECT_FALSE(run.library().contains(SelfTestKit::queueVideoID));
}

// The position of the first line that begins with prefix; lines.size()
// when none does.
std::size_t lineOf(const RunOutcome& run, const std::string& prefix) {
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        if (startsWith(run.lines[i], prefix))
            return i;
    return run.lines.size();
}

// A kit whose engine has the run video's comments turned off: exactly that
// check fails, its line stands where the check runs, and the run counts it.
TEST(SelfTestEndToEnd, AKitFaultFailsOneCheckInItsPlace) {
    const SelfTestKit kit(bundleEngine());
    nlohmann::ordered_json book = kit.catalogue();
    book["links"][kit.runLink]["byOp"]["comments"] = {
        {"error", "ERROR: [youtube] kitRunVid01: Comments are turned off"}};
    kit.writeCatalogue(book);
    const RunOutcome run = runWith(kit, {});
    const std::string all = run.all();
    const std::string failure = "SELFTEST FAIL comments \u2014 0 comments \u00b7 0 timeline marks "
                                "\u00b7 top: \u201c\u201d";
    EXPECT_EQ(run.every("SELFTEST FAIL "), std::vector<std::string>{failure}) << all;
    const std::size_t failed = lineOf(run, failure);
    EXPECT_EQ(lineOf(run, "SELFTEST PASS translated captions"), failed - 1) << all;
    EXPECT_EQ(lineOf(run, "SELFTEST PASS search: over 20 min"), failed + 1) << all;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "SELFTEST 1 FAILED");
    EXPECT_EQ(run.status, 1);
}

// Forced onto the DASH tracks, the video plays through the synthesised
// playlists: the stream check is the DASH one, and the run passes.
TEST(SelfTestEndToEnd, TheForcedDASHBranchPlaysThroughTheSynthesizer) {
    const SelfTestKit kit(bundleEngine());
    const RunOutcome run = runWith(kit, {"ORVANE_FORCE_DASH=1"});
    const std::string all = run.all();
    EXPECT_TRUE(startsWith(run.find("SELFTEST PASS DASH→HLS fallback — "),
                           "SELFTEST PASS DASH→HLS fallback — "))
        << all;
    EXPECT_EQ(run.find("SELFTEST PASS HLS start variant"), "") << all;
    EXPECT_EQ(run.find("SELFTEST FAIL HLS start variant"), "") << all;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "SELFTEST ALL PASS") << failedLines(run) << "\n" << all;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(trappedText(kit), "");
}

} // namespace
} // namespace orvane
