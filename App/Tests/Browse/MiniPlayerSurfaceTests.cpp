// The window's one video surface moving between the player screen and the
// mini player as the mode changes, drawn by libmpv in software from a clip
// made by ffmpeg: one render context throughout, a frame of the mini
// player's size while the library shows, the player screen's again after.
#include "Browse/BrowseViews.h"
#include "Browse/LibrarySidebar.h"
#include "Browse/MiniPlayer.h"
#include "ContentFixture.h"
#include "MediaFixtures.h"
#include "Models/DownloadInfo.h"
#include "Player/MpvPlayer.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/VideoSurface.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "Shell/ContentView.h"
#include "TaskOutcome.h"

namespace orvane::testing {
namespace {

using fixtures::MediaFixtures;

class MiniPlayerSurface : public ContentFixture {
protected:
    void SetUp() override {
        auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
            .videoOutput = QStringLiteral("libmpv"), .audioOutput = QStringLiteral("null")});
        mpv = player.get();
        PlayerModelSetup setup;
        setup.clock = &clock;
        setup.defaults = defaults.get();
        setup.engine = engine.get();
        setup.dash = dash.get();
        setup.hls = hls.get();
        setup.skipSegments = [](QString) -> QCoro::Task<std::vector<SkipSegment>> {
            co_return {};
        };
        mpvModel = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
        surface = std::make_unique<VideoSurface>(*mpvModel);
        views = std::make_unique<ViewEnvironment>(*mpvModel, *library, clock, *defaults);
        views->videoSurface = surface.get();
        views->playerScreen = PlayerScreen::make;
        BrowseViews::install(*views);
    }
    void TearDown() override {
        window.reset();
        surface.reset();
        settle(0);
        mpvModel.reset();
        settle(0);
    }

    void playClip() {
        const QString file =
            QString::fromStdString(MediaFixtures::get().path("progressive").string());
        VideoMeta meta;
        meta.id = QStringLiteral("clip0000001");
        meta.title = QStringLiteral("Clip");
        meta.duration = 10;
        LibraryEntry entry = LibraryEntry::create(meta.id, meta, clock.now());
        entry.captions = std::vector<CaptionTrack>{};
        entry.translatable = QStringList{};
        entry.download = DownloadInfo{file, DownloadQuality::compatible, 0, clock.now()};
        library->upsert(entry);
        auto opening = mpvModel->open(meta.id);
        ASSERT_TRUE(waitUntil([&] { return mpvModel->meta().has_value(); }));
        ASSERT_TRUE(waitUntil([&] { return mpv->currentItem() && mpv->itemDuration(); }, 20000));
        mpvModel->togglePlay();
    }
    static bool lit(const QImage& image) {
        for (int y = 0; y < image.height(); y += 5)
            for (int x = 0; x < image.width(); x += 7)
                if (image.pixelColor(x, y).lightness() > 40)
                    return true;
        return false;
    }
    // A lit frame of the slot's size, drawn into the slot.
    bool drawsInto(const VideoSurfaceSlot& slot) {
        return waitUntil(
            [&] {
                const QImage& frame = surface->lastFrame();
                return slot.holdsSurface() && !frame.isNull() &&
                       frame.size() == slot.size() * surface->devicePixelRatio() && lit(frame);
            },
            20000);
    }

    MpvPlayer* mpv = nullptr;
    std::unique_ptr<PlayerModel> mpvModel;
    std::unique_ptr<VideoSurface> surface;
    std::unique_ptr<ViewEnvironment> views;
};

TEST_F(MiniPlayerSurface, OneContextMovesBetweenThePlayerAndTheMiniPlayer) {
    ASSERT_EQ(surface->rendering(), VideoSurface::Rendering::software);
    auto* content = new ContentView(*views);
    host(*content, {1200, 760});
    playClip();
    mpvModel->setMode(AppMode::player);
    settle(100);
    auto* playerSlot = content->pageWidget(ContentView::Page::player)
                           ->findChild<VideoSurfaceSlot*>(QStringLiteral("videoSlot"));
    ASSERT_NE(playerSlot, nullptr);
    ASSERT_TRUE(drawsInto(*playerSlot)) << "no frame on the player screen";
    EXPECT_TRUE(surface->controls());

    mpvModel->setMode(AppMode::library);
    settle(100);
    auto* mini = content->findChild<MiniPlayer*>();
    ASSERT_NE(mini, nullptr);
    ASSERT_TRUE(mini->isVisible());
    EXPECT_TRUE(drawsInto(*mini->pictureSlot())) << "no frame in the mini player";
    EXPECT_FALSE(playerSlot->holdsSurface());
    EXPECT_FALSE(surface->controls()) << "the mini player shows no controls";
    EXPECT_LT(surface->width(), playerSlot->width());

    // Hiding the sidebar hides the mini player; the player takes the
    // surface back when it shows again.
    defaults->set(QStringLiteral("showSidebar"), false);
    settle(0);
    EXPECT_FALSE(mini->isVisible());
    mpvModel->setMode(AppMode::player);
    settle(100);
    EXPECT_TRUE(drawsInto(*playerSlot)) << "the player screen has its picture back";
    EXPECT_TRUE(surface->controls());
    EXPECT_EQ(surface->contextsMade(), 1);
    EXPECT_TRUE(mpv->hasRenderContext());
}

} // namespace
} // namespace orvane::testing
