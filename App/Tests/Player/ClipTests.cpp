// Clip export from the player: where a clip from a bookmark ends, what the
// save panel is asked, and exports of a fixture video through the real
// download manager and transcoding service, with their toasts, banner and
// the saved file shown in the file manager.
#include "ChildProcess.h"
#include "FixtureModelSetup.h"
#include "Library/Log.h"
#include "MediaFixtures.h"
#include "ModelFixture.h"
#include "Platform/Testing/QtPrinters.h"
#include "TrelixTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <nlohmann/json.hpp>

namespace orvane::testing {
namespace {

// Exports clips through a player model whose save panel and file manager are replaced by
// callbacks. The panel callback records the request, runs whatever the test wants to happen
// meanwhile, and returns the test's answer; the other callback records the saved file it is asked
// to show. The tests either give the model a stored video that has only metadata, for the
// questions asked, or a copied fixture file marked as downloaded, for exports that run to their
// end. An export is finished when a path is revealed or the model has an error, so the tests wait
// for one of these before looking at the file.
class ClipTest : public ModelFixture {
protected:
    // A model whose save panel answers `answer` (none cancels) and records
    // what it was asked; saved files shown are recorded too.
    PlayerModel& makeClipModel() {
        // The raw pointer is taken before the player is moved into the model, which owns it from
        // then on; it is good only as long as that model lives.
        auto player = std::make_unique<FakePlayer>();
        fake = player.get();
        PlayerModelSetup setup = fixtureModelSetup(clock, *defaults, *engine, *dash, *hls);
        setup.downloads = downloads.get();
        // The answer is read after duringPanel has run, so the hook may change the model or
        // library while the export is still waiting for its path.
        setup.chooseClipPath = [this](const ClipSaveRequest& request) {
            asked.push_back(request);
            if (duringPanel)
                duringPanel();
            return answer;
        };
        setup.reveal = [this](const QString& path) {
            revealed.push_back(path);
        };
        model = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
        return *model;
    }
    // Plays a stored 600-second video with these bookmarks and chapters.
    PlayerModel& playWith(const std::vector<Bookmark>& marks,
                          const std::vector<Chapter>& chapters) {
        // A model that is already there is kept, so a test that wants a fresh one resets it first.
        if (!model)
            makeClipModel();
        PlayerModel& m = playStored(videoA, 600, chapters);
        library->update(videoA, true, [&](LibraryEntry& e) { e.bookmarks = marks; });
        return m;
    }
    // Plays the fixture's progressive file (4 s) as a finished download.
    PlayerModel& playDownloaded(const QString& title) {
        PlayerModel& m = makeClipModel();
        storedEntry(videoA, 4, 0, 3600);
        const QString file = root.filePath(QStringLiteral("downloaded.mp4"));
        // A copy goes into the test's own folder, so the shared fixture file stays as it is
        // whatever the test does with the download.
        EXPECT_TRUE(QFile::copy(
            QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string()),
            file));
        library->update(videoA, true, [&](LibraryEntry& entry) {
            entry.meta.title = title;
            entry.download = DownloadInfo{file, DownloadQuality::compatible, QFileInfo(file).size(),
                                          clock.now()};
        });
        openAndWait(videoA);
        return m;
    }
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
    // Measures the written file with ffprobe, independently of the exporter. Its JSON gives the
    // duration as a string, which is why it goes through stod.
    static double seconds(const QString& path) {
        const auto result =
            fixtures::runCommand({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                  "format=duration", "-of", "json", path.toStdString()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const nlohmann::json probed =
            nlohmann::json::parse(result.output.empty() ? "{}" : result.output);
        return std::stod(probed["format"].value("duration", "0"));
    }
    static bool realService() { return trelix::testing::bundledService().has_value(); }

    std::optional<QString> answer;
    std::function<void()> duringPanel; // what happens while the panel is up
    std::vector<ClipSaveRequest> asked;
    std::vector<QString> revealed;
};

TEST_F(ClipTest, AClipFromABookmarkEndsAtTheFirstStoppingPoint) {
    const std::vector<Chapter> chapters{{0, 100, QStringLiteral("Intro")},
                                        {100, 600, QStringLiteral("Main")}};
    struct Case {
        // A clip starts at after and should run to end; the bookmarks and chapters are what may
        // stop it earlier than the video's 600 seconds.
        const char* what;
        std::vector<double> bookmarks;
        std::vector<Chapter> chapters;
        double after;
        double end;
    };
    // With a start of 10, a bookmark at 11 is exactly one second on and is passed over, so the
    // clip runs to the chapter's end at 100. Add one at 11.5 and the clip ends there, before the
    // later one at 40.
    const std::vector<Case> cases{
        {"a bookmark exactly a second later does not end it", {11}, chapters, 10, 100},
        {"one a second and a half later does", {11, 11.5, 40}, chapters, 10, 11.5},
        {"no bookmark and no chapters: the video's end", {}, {}, 10, 600},
        {"an earlier bookmark plays no part", {5}, {}, 10, 600},
        {"the chapter's end when it comes first", {150}, chapters, 10, 100},
        {"a bookmark before the chapter's end", {500}, chapters, 150, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.reset();
        std::vector<Bookmark> marks;
        for (double t : c.bookmarks)
            marks.push_back(Bookmark::create(t, QStringLiteral("mark")));
        PlayerModel& m = playWith(marks, c.chapters);
        EXPECT_DOUBLE_EQ(m.clipEnd(c.after), c.end);
    }

    model.reset();
    // With nothing loaded the start comes back as the end, which makes an empty stretch.
    EXPECT_DOUBLE_EQ(makeClipModel().clipEnd(42.5), 42.5) << "no video loaded";
}

TEST_F(ClipTest, TheSavePanelIsAskedWithTheStretchNameAndFolderAndCancelDoesNothing) {
    struct Case {
        double from, to;
        QString label;
        QString message;
        double nameFrom; // the start the suggested name is made with
        QString nameEnding;
    };
    // The length is in whole minutes: 65 seconds read as 1m and 120 as 2m, yet 20 seconds also
    // read as 1m, and only the empty stretch gives 0m. The colons of the time become dots in the
    // file name, and the label with a slash, colon and question mark tries the cleaning of the
    // name.
    const std::vector<Case> cases{
        {65, 130, QStringLiteral("Intro"), QStringLiteral("Save 1:05–2:10 (1m) as a video"), 65,
         QStringLiteral(" (1.05).mp4")},
        {3605, 3725, QStringLiteral("a/b: c?"),
         QStringLiteral("Save 1:00:05–1:02:05 (2m) as a video"), 3605,
         QStringLiteral(" (1.00.05).mp4")},
        // A bookmark before the video's start is saved from 0.
        {-4, 20, QStringLiteral("Early"), QStringLiteral("Save 0:00–0:20 (1m) as a video"), 0,
         QStringLiteral(" (0.00).mp4")},
        {30, 30, QStringLiteral("Empty"), QStringLiteral("Save 0:30–0:30 (0m) as a video"), 30,
         QStringLiteral(" (0.30).mp4")},
    };
    PlayerModel& m = playWith({}, {});
    library->update(videoA, true,
                    [](LibraryEntry& e) { e.meta.title = QStringLiteral("Part 1: Setup"); });
    // The title was changed in the library after the video was opened, so it is opened again for
    // the model to take it up; the next line makes sure that it did.
    openAndWait(videoA);
    ASSERT_EQ(m.meta()->title, QStringLiteral("Part 1: Setup"));
    answer = std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        asked.clear();
        m.exportClip(c.from, c.to, c.label);
        // Gives anything that a cancelled panel might wrongly set off time to show before the
        // toast and error are checked.
        settle();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].message, c.message);
        // The expected name comes from the same function as the real one, so this proves only
        // which title, label and start were passed in. The ending and the missing colon are
        // checked separately for that reason.
        EXPECT_EQ(asked[0].suggestedName, Downloads::clipFilename(*m.meta(), c.label, c.nameFrom));
        EXPECT_TRUE(asked[0].suggestedName.endsWith(c.nameEnding))
            << asked[0].suggestedName.toStdString();
        EXPECT_FALSE(asked[0].suggestedName.contains(QLatin1Char(':')));
        EXPECT_EQ(asked[0].folder, Downloads::folder());
        EXPECT_FALSE(m.toast());
        EXPECT_FALSE(m.error());
    }
    EXPECT_TRUE(revealed.empty());
}

TEST_F(ClipTest, WithoutALoadedVideoNothingIsAsked) {
    PlayerModel& m = makeClipModel();
    m.exportClip(0, 10, QStringLiteral("x"));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(m.toast());
}

TEST_F(ClipTest, AFailedExportShowsTheBannerAndTheSameToast) {
    PlayerModel& m = playDownloaded(QStringLiteral("Pattern"));
    answer = root.filePath(QStringLiteral("empty.mp4"));
    // The stretch from 2 to 2 is empty, but the panel is still asked and the first toast still
    // shown; the failure comes only afterwards and replaces that toast.
    m.exportClip(2, 2, QStringLiteral("Nothing"));
    EXPECT_EQ(toastText(), QStringLiteral("Saving the clip…"));
    ASSERT_TRUE(waitUntil([&] { return m.error().has_value(); }));
    EXPECT_EQ(m.error(), QStringLiteral("Nothing to export"));
    EXPECT_EQ(toastText(), QStringLiteral("Nothing to export"));
    EXPECT_FALSE(m.toast()->undo);
    EXPECT_EQ(logCount(QStringLiteral("ERROR clip: Nothing to export")), 1);
    EXPECT_FALSE(QFileInfo::exists(*answer));
    EXPECT_TRUE(revealed.empty());
}

// The panel is modal, but playback goes on under it: another video that
// starts meanwhile (Up Next) does not lend its id to the clip, and a video
// removed meanwhile exports nothing.
TEST_F(ClipTest, TheClipIsCutFromTheVideoItWasAskedOf) {
    if (!realService())
        GTEST_SKIP() << "The transcoding service is not in the bundle.";
    PlayerModel& m = playDownloaded(QStringLiteral("Test Pattern"));
    const QString videoB = QStringLiteral("Bq2Hn0Ra7EE");
    storedEntry(videoB, 600, 0, 3600); // its stream is nowhere to be had
    answer = root.filePath(QStringLiteral("from A.mp4"));
    // This runs inside exportClip, before the path is returned, so the model is already on the
    // second video when the export begins.
    duringPanel = [&] {
        m.open(videoB);
    };
    m.exportClip(1, 3, QStringLiteral("Middle"));
    EXPECT_EQ(m.entryID(), videoB);
    // Waiting for either outcome lets a failed export end the wait at once instead of using up the
    // two minutes.
    ASSERT_TRUE(waitUntil([&] { return !revealed.empty() || m.error(); }, 120000));
    EXPECT_FALSE(m.error()) << m.error()->toStdString();
    EXPECT_EQ(revealed, std::vector<QString>{*answer});
    // From 1 to 3 is two seconds; the tolerance leaves room for a cut that does not fall exactly
    // on the times asked for.
    EXPECT_NEAR(seconds(*answer), 2.0, 0.3) << "A's stretch, from A's file";

    answer = root.filePath(QStringLiteral("gone.mp4"));
    // The second video is the current one by now, so this removes the very entry the clip was
    // asked of.
    duringPanel = [&] {
        library->remove(videoB);
    };
    m.exportClip(1, 3, QStringLiteral("Gone"));
    ASSERT_TRUE(waitUntil([&] { return m.error().has_value(); }));
    EXPECT_EQ(m.error(), QStringLiteral("Nothing to export"));
    EXPECT_FALSE(QFileInfo::exists(*answer));
    // The one path is still the first clip's, so the failed export showed no file.
    EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(ClipTest, AnExportIsSavedWhereChosenAndShownInTheFileManager) {
    if (!realService())
        GTEST_SKIP() << "The transcoding service is not in the bundle.";
    PlayerModel& m = playDownloaded(QStringLiteral("Test Pattern"));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("chosen")));
    // Both the subfolder and the space in the name differ from what the panel suggested, so the
    // export has to use the chosen path as it is.
    answer = root.filePath(QStringLiteral("chosen/my clip.mp4"));

    m.exportClip(1, 3, QStringLiteral("Middle"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, QStringLiteral("Save 0:01–0:03 (1m) as a video"));
    EXPECT_EQ(asked[0].suggestedName,
              Downloads::clipFilename(*m.meta(), QStringLiteral("Middle"), 1));
    EXPECT_EQ(toastText(), QStringLiteral("Saving the clip…"));
    ASSERT_TRUE(waitUntil([&] { return !revealed.empty(); }, 120000))
        << m.error().value_or("").toStdString();
    EXPECT_EQ(toastText(), QStringLiteral("Clip saved: my clip.mp4"));
    EXPECT_EQ(revealed, std::vector<QString>{*answer});
    EXPECT_FALSE(m.error());
    EXPECT_NEAR(seconds(*answer), 2.0, 0.3);

    // A start before the video is clipped from 0 to the end asked for.
    answer = root.filePath(QStringLiteral("chosen/early.mp4"));
    // The start of -2 becomes 0 and the end stays at 2, giving two seconds. Keeping the asked
    // length of four seconds instead would run to the end of the fixture and fail the check below.
    m.exportClip(-2, 2, QStringLiteral("Early"));
    EXPECT_EQ(asked.back().message, QStringLiteral("Save 0:00–0:02 (1m) as a video"));
    ASSERT_TRUE(waitUntil([&] { return revealed.size() == 2; }, 120000))
        << m.error().value_or("").toStdString();
    EXPECT_EQ(toastText(), QStringLiteral("Clip saved: early.mp4"));
    EXPECT_NEAR(seconds(*answer), 2.0, 0.3);
}

} // namespace
} // namespace orvane::testing
