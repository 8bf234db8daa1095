// The download, live-stream and engine-update checks: their texts, the safe
// removal of the queue's file, the download group on the real download
// manager and transcoding service with a video that cannot be fetched (no
// offline lines from a stale file), and the live and update checks on the
// fake engine.
#include "CheckLine.h"
#include "Downloads/Downloads.h"
#include "ModelFixture.h"
#include "PrintedReport.h"
#include "QStringPrinter.h"
#include "SelfTest/DownloadChecks.h"
#include "SelfTest/LiveUpdateChecks.h"
#include "SelfTest/SelfTestRun.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;

using Line = testing::CheckLine;

// The speed is media time over time spent: 30.2 / 4.0 is 7.55, shown as 8. Size is in millions of
// bytes, so 2,450,000 shows as 2.5 MB.
TEST(DownloadCheckTexts, TheDetailNamesTheSoundTrackOnlyWhenThereIsOne) {
    SelfTest::DownloadedFile file;
    file.duration = 30.2;
    file.hasVideo = true;
    file.hasAudio = true;
    file.width = 640;
    file.height = 360;
    file.codec = QStringLiteral("avc1");
    file.bytes = 2450000;
    EXPECT_EQ(SelfTest::downloadDetail(file, 4.0),
              "30s of video in 4.0s (8\u00d7 realtime) \u00b7 640x360 avc1 + audio \u00b7 2.5 MB");
    file.hasAudio = false;
    EXPECT_EQ(SelfTest::downloadDetail(file, 4.0),
              "30s of video in 4.0s (8\u00d7 realtime) \u00b7 640x360 avc1 no audio \u00b7 2.5 MB");
    // No time spent is no speed-up to speak of, not a division by zero.
    EXPECT_EQ(SelfTest::downloadDetail({}, 0),
              "0s of video in 0.0s (0\u00d7 realtime) \u00b7 0x0 - no audio \u00b7 0.0 MB");
}

// Each false row is a different way to look inside without being so: a step up with "..", a link,
// a missing file, the folder itself and an empty path. DownloadsX.mp4 begins with the folder's
// full path as text, so a plain prefix comparison would wrongly accept it.
TEST(DownloadCheckTexts, OnlyFilesInsideTheFolderCountAsItsOwn) {
    QTemporaryDir root;
    const QString folder = root.filePath("Downloads");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    // Opening for writing creates the file, and QFile closes it when the lambda returns; the
    // result says whether that worked.
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(touch(folder + "/a.mp4"));
    ASSERT_TRUE(touch(folder + "/sub/b.mp4"));
    ASSERT_TRUE(touch(root.filePath("outside.mp4")));
    ASSERT_TRUE(touch(root.filePath("DownloadsX.mp4")));
    // The link's own path is inside the folder while its target is not, so the answer has to come
    // from the target.
    ASSERT_TRUE(QFile::link(root.filePath("outside.mp4"), folder + "/link.mp4"));
    const struct {
        QString path;
        bool inside;
    } cases[] = {
        {folder + "/a.mp4", true},
        {folder + "/sub/b.mp4", true},
        {folder + "/../outside.mp4", false},
        {root.filePath("DownloadsX.mp4"), false},
        {folder + "/link.mp4", false}, // a link out of the folder
        {folder + "/missing.mp4", false},
        {folder, false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelfTest::isInside(folder, c.path), c.inside) << c.path.toStdString();
}

// Only a JSON object whose "version" is a string gives a version. A number, a missing key, an
// array, broken JSON and an empty reply all become "?", so a caller gets printable text in each
// case.
TEST(DownloadCheckTexts, TheVersionOfAnEngineReply) {
    const struct {
        const char* reply;
        const char* version;
    } cases[] = {
        {R"({"version": "2024.02.02"})", "2024.02.02"},
        {R"({"version": 2024})", "?"},
        {R"({"echo": {}})", "?"},
        {R"(["2024.02.02"])", "?"},
        {"not json", "?"},
        {"", "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelfTest::replyVersion(c.reply), c.version) << c.reply;
}

// Runs the closing checks against the fixture's model and engine. Check results go through the
// callback into lines, while information lines such as skips go to the report and are read with
// printed(); tests look at both to tell a failed check from one that was skipped.
class ClosingGroupTest : public testing::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // The model has to exist first, because the run context below is built from it by
        // dereferencing the pointer.
        makeModel();
        report.emplace();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // report that didn't open.
        ASSERT_TRUE(report->isOpen());
        run = std::make_unique<RunContext>(
            *model, *engine, clock, report->reporter(),
            [this](const QString& name, bool pass, const QString& detail) {
                lines.push_back({name, pass, detail});
            });
    }
    // Undone in reverse order: the run was given the report's reporter and the fixture's model and
    // engine, so it goes before them.
    void TearDown() override {
        run.reset();
        report.reset();
        ModelFixture::TearDown();
    }

    // Runs the task to its end, moving virtual time on while it waits.
    void drive(std::function<QCoro::Task<int>()> start, std::chrono::seconds limit = 400s) {
        testing::Outcome<int> outcome;
        bool done = false;
        testing::runInto<int>(std::move(start), outcome, done);
        // The limit counts virtual time, not wall time: 400 s in steps of 100 ms is at most 4000
        // rounds. The loop ends early once the task sets done.
        for (auto spent = 0ms; !done && spent < limit; spent += 100ms) {
            advance(100ms);
            settle(2);
        }
        ASSERT_TRUE(done) << "still running after " << limit.count() << " s";
        // An exception from the task is kept in the outcome and reported here, so a check that
        // throws isn't mistaken for one that finished.
        EXPECT_FALSE(outcome.error) << outcome.errorText();
    }

    QStringList printed() { return report->lines(); }

    std::optional<testing::PrintedReport> report;
    std::unique_ptr<RunContext> run;
    std::vector<Line> lines;
};

// The file already lies under the name a compatible download gets. If the checks looked only for
// the file's existence, they would go on to playback lines for a video this run never fetched.
TEST_F(ClosingGroupTest, AStaleCompatibleFileGivesNoOfflineLinesWhenThisRunsDownloadFailed) {
    resolveFails(QStringLiteral("This video is private"));
    storedEntry(QStringLiteral("wKq3Hn0Ra7E"), 1500, 0, std::nullopt);
    run->video = library->entry(QStringLiteral("wKq3Hn0Ra7E"))->meta;
    QTemporaryDir folder;
    const QString stale = folder.filePath("orvane-dl-compatible.mp4");
    {
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an earlier run's file");
    }
    DownloadCheckInputs inputs;
    inputs.folder = folder.path();
    // The lambda captures by reference, so folder and inputs are declared outside it and stay
    // alive until drive() returns.
    drive([&]() -> QCoro::Task<int> {
        auto checks = SelfTest::downloadChecks(*run, *downloads, 30, inputs);
        co_await std::move(checks);
        co_return 0;
    });

    std::vector<QString> names;
    for (const Line& line : lines) {
        names.push_back(line.name);
        EXPECT_FALSE(line.pass) << line.name.toStdString();
    }
    // The names are compared in order and in full, so an added playback or offline line fails here
    // as surely as a missing one. The queue and clip checks still report, as failures, after the
    // two downloads failed.
    EXPECT_EQ(names, (std::vector<QString>{"download compatible", "download best",
                                           "download through the queue", "clip export"}));
    // Fatal, because the next lines index into the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].detail.contains("This video is private")) << lines[0].detail.toStdString();
    EXPECT_TRUE(lines[2].detail.startsWith("0s video, ")) << lines[2].detail.toStdString();
    EXPECT_TRUE(printed().isEmpty()) << "no information line";
    // The stale file is left alone, the fixture video taken out again, the
    // run's video keeps no download record and no clip is left.
    EXPECT_TRUE(QFile::exists(stale));
    EXPECT_FALSE(library->entry(DownloadCheckInputs::defaultQueueVideo().id));
    EXPECT_FALSE(library->entry(QStringLiteral("wKq3Hn0Ra7E"))->download);
    EXPECT_FALSE(QFile::exists(folder.filePath("orvane-clip.mp4")));
}

// The queue check normally adds its own video and removes it afterwards. When the user already has
// that video downloaded, both the library entry and the file must survive, so the check steps
// aside with an information line instead of a pass or a failure.
TEST_F(ClosingGroupTest, AnAlreadyDownloadedQueueVideoIsSkippedAndKept) {
    resolveFails(QStringLiteral("This video is private"));
    const VideoMeta fixture = DownloadCheckInputs::defaultQueueVideo();
    library->add(fixture);
    QTemporaryDir folder;
    const QString kept = folder.filePath("zoo.mp4");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("downloaded");
    }
    // The record points at a file that really exists, so the entry counts as downloaded when the
    // group looks at it.
    library->update(fixture.id, true, [&](LibraryEntry& entry) {
        entry.download = DownloadInfo{kept, DownloadQuality::compatible, 10, clock.now()};
    });
    storedEntry(QStringLiteral("wKq3Hn0Ra7E"), 1500, 0, std::nullopt);
    run->video = library->entry(QStringLiteral("wKq3Hn0Ra7E"))->meta;
    DownloadCheckInputs inputs;
    inputs.folder = folder.path();
    drive([&]() -> QCoro::Task<int> {
        auto checks = SelfTest::downloadChecks(*run, *downloads, 30, inputs);
        co_await std::move(checks);
        co_return 0;
    });
    EXPECT_EQ(printed(), QStringList{"SELFTEST skip download through the queue: \u201cMe at the "
                                     "zoo\u201d is already downloaded"});
    // A skip must leave no check line at all, since either verdict would be counted in the run's
    // result.
    for (const Line& line : lines)
        EXPECT_NE(line.name, "download through the queue");
    EXPECT_TRUE(QFile::exists(kept));
    // Fatal, so the next line doesn't dereference an entry that is gone.
    ASSERT_TRUE(library->entry(fixture.id));
    EXPECT_TRUE(library->entry(fixture.id)->download);
}

// An engine error is passed on in its own words, while an empty listing, which is a successful
// reply, gets a message of its own. Both end in exactly one failed line.
TEST_F(ClosingGroupTest, ALiveListingThatFailsOrIsEmptyFailsTheLiveCheck) {
    const struct {
        const char* name;
        json::Value answer;
        Line line;
    } cases[] = {
        {"engine error",
         {{"error", "ERROR: HTTP Error 403"}},
         {"live stream", false, "ERROR: HTTP Error 403"}},
        {"no rows",
         {{"result", {{"title", "news"}, {"entries", json::Value::array()}}}},
         {"live stream", false, "No videos found at that link."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("list", c.answer);
        // Cleared for each case, so the comparison below sees only this case's line.
        lines.clear();
        drive([&]() -> QCoro::Task<int> {
            auto checking = SelfTest::liveCheck(*run);
            co_await std::move(checking);
            co_return 0;
        });
        EXPECT_EQ(lines, std::vector<Line>{c.line});
    }
    const std::vector<json::Value> asked = sent("list");
    ASSERT_FALSE(asked.empty());
    // The requests add up over both cases; the last one is looked at to confirm the link and the
    // limit of 8 rows.
    EXPECT_EQ(asked.back()["url"], SelfTest::liveListingLink().toStdString());
    EXPECT_EQ(asked.back()["limit"], 8);
}

// Passing takes two things besides a working resolve: the updater says it installed something, and
// the version after the restart differs from the one before. The first call meets both, and each
// later call misses at least one.
TEST_F(ClosingGroupTest, AnEngineUpdatePassesOnlyWithANewVersionThatStillResolves) {
    // Each restart runs the next release; the server reports the one it runs.
    scriptServer({{"launches",
                   json::Value::array({{{"version", "2024.01.01"}, {"reportsVersion", true}},
                                       {{"version", "2024.02.02"}, {"reportsVersion", true}},
                                       {{"version", "2024.02.02"}, {"reportsVersion", true}}})}});
    // One reply for each of the three updates below, used in order: installed, nothing to install,
    // then installed again with the same release.
    scriptUpdates({{{"stdout", R"({"updated": true, "version": "2024.02.02"})"}},
                   {{"stdout", R"({"updated": false, "version": "2024.02.02"})"}},
                   {{"stdout", R"({"updated": true, "version": "2024.02.02"})"}}});
    const QString id = QStringLiteral("wKq3Hn0Ra7E");
    // Resolving works throughout, so each line ends in "true" and the verdicts differ only because
    // of the update and the versions.
    resolveTo(mainSiteHLS(id, 1500, QStringLiteral("https://example.invalid/master.m3u8"),
                          clock.now().unixSeconds() + 7200));
    run->video.id = id;
    // Running, as by the time of the run's last checks.
    ASSERT_TRUE(sendAndWait({{"op", "version"}}).result);
    const auto update = [&](const QString& channel) {
        drive([&]() -> QCoro::Task<int> {
            auto checking = SelfTest::engineUpdateCheck(*run, channel);
            co_await std::move(checking);
            co_return 0;
        });
    };
    // The order matters: the first update moves the engine from 2024.01.01 to 2024.02.02, and the
    // next two start from the version it left.
    update(QStringLiteral("nightly"));
    update(QString());
    update(QStringLiteral("stable"));
    const std::vector<Line> expected = {
        {"engine update (nightly)", true,
         "2024.01.01 \u2192 2024.02.02, resolve after restart: true"},
        // Nothing installed.
        {"engine update ()", false, "2024.02.02 \u2192 2024.02.02, resolve after restart: true"},
        // Installed, but the same release as before.
        {"engine update (stable)", false,
         "2024.02.02 \u2192 2024.02.02, resolve after restart: true"},
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace orvane
