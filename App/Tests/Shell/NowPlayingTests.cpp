/*
 * Checks what the desktop is told about the playing video and what its commands do to the player.
 * NowPlaying::infoFor gives a snapshot of the model, so it is taken again after each change, while
 * the commands from NowPlaying::commandsFor are kept and used even after the app is gone. Ticks on
 * the fake player set the position, and its recorded seeks and pauses show what got through.
 */
#include "Player/NowPlaying.h"
#include "ShellFixture.h"

using namespace orvane;

namespace {

class NowPlayingModel : public orvane::testing::ShellFixture {
protected:
    void SetUp() override {
        orvane::testing::ShellFixture::SetUp();
        makeApp();
        // The first chapter starts at 20 seconds, not at 0, which leaves a stretch without a
        // chapter for the plain title.
        playStored(id, 600,
                   {{20, 300, QStringLiteral("Intro")}, {300, 600, QStringLiteral("Main")}});
    }
    const QString id = QStringLiteral("kkkkkkkkkkk");
};

} // namespace

TEST_F(NowPlayingModel, ChapterAndVideoTitleInsideAChapterAndPausedRateZero) {
    fake->tick(10);
    settle(0);
    auto info = NowPlaying::infoFor(*model);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, QStringLiteral("Stored ") + id) << "before the first chapter";
    EXPECT_EQ(info->artist, QStringLiteral("Channel"));
    EXPECT_EQ(info->duration, 600);
    EXPECT_EQ(info->trackId, MprisService::trackPath(id));

    fake->tick(42);
    settle(0);
    info = NowPlaying::infoFor(*model);
    EXPECT_EQ(info->title, QStringLiteral("Intro — Stored ") + id);
    EXPECT_EQ(info->elapsed, 42);
    model->setRate(1.25);
    info = NowPlaying::infoFor(*model);
    ASSERT_TRUE(model->isPlaying());
    EXPECT_EQ(info->rate, 1.25);
    model->togglePlay();
    settle(0);
    info = NowPlaying::infoFor(*model);
    EXPECT_FALSE(info->playing);
    // A paused video reports rate 0, while defaultRate keeps the 1.25 it will play at again.
    EXPECT_EQ(info->rate, 0);
    EXPECT_EQ(info->defaultRate, 1.25);
}

// Commands come from any local process: they pass the model's seek clamp,
// name the video playing now, and do nothing once the model is gone.
TEST_F(NowPlayingModel, RemoteCommandsAreKeptSafe) {
    RemoteCommands commands = NowPlaying::commandsFor(*model);
    fake->tick(590);
    settle(0);
    commands.seekBy(30);
    // 590 + 30 would be 620, past the end of 600, so the seek is held half a second before the
    // end.
    EXPECT_EQ(fake->seeks.back().seconds, 599.5) << "skip forward near the end";
    commands.seekBy(-100000);
    EXPECT_EQ(fake->seeks.back().seconds, 0);
    const std::size_t seeks = fake->seeks.size();
    commands.setPosition(MprisService::trackPath(QStringLiteral("another")), 100);
    EXPECT_EQ(fake->seeks.size(), seeks) << "a position for another video";
    commands.setPosition(MprisService::trackPath(id), 1e12);
    EXPECT_EQ(fake->seeks.back().seconds, 599.5);
    commands.next();
    // The count is taken after next(), so a pause caused by that command would not be mistaken for
    // this one.
    const int pauses = fake->pauses;
    commands.pause();
    EXPECT_EQ(fake->pauses, pauses + 1);
    // A rate from the desktop is the model's own: rounded to hundredths,
    // kept within what it plays at, and what Now Playing then shows.
    for (const auto& [asked, kept] : {std::pair{1.337, 1.34}, {9.0, 4.0}, {0.2, 0.5}}) {
        commands.setRate(asked);
        EXPECT_EQ(model->rate(), kept) << asked;
        EXPECT_EQ(fake->rate(), kept) << asked;
        EXPECT_EQ(NowPlaying::infoFor(*model)->defaultRate, kept) << asked;
    }

    app.reset();
    commands.setRate(2);
    commands.playPause();
    commands.seekBy(10);
    commands.setPosition(MprisService::trackPath(id), 10);
    // Unlike the other commands this one must return something, and without a model that is 0.
    EXPECT_EQ(commands.position(), 0);
}
