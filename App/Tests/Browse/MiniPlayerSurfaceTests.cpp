// The window's one video surface moving between the player screen and the
// mini player as the mode changes, drawn by libmpv in software from a clip
// made by ffmpeg: one render context throughout, a frame of the mini
// player's size while the library shows, the player screen's again after.
#include "Browse/BrowseViews.h"
#include "Browse/LibrarySidebar.h"
#include "Browse/MiniPlayer.h"
#include "MpvSurfaceFixture.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "Shell/ContentView.h"
#include "TaskOutcome.h"

namespace orvane::testing {
namespace {

class MiniPlayerSurface : public MpvSurfaceFixture {
protected:
    void SetUp() override {
        MpvSurfaceFixture::SetUp();
        views = std::make_unique<ViewEnvironment>(*mpvModel, *library, clock, *defaults);
        views->videoSurface = surface.get();
        views->playerScreen = PlayerScreen::make;
        BrowseViews::install(*views);
    }

    // A lit frame of the slot's size, drawn into the slot.
    bool drawsInto(const VideoSurfaceSlot& slot) {
        return waitUntil(
            [&] {
                const QImage& frame = surface->lastFrame();
                return slot.holdsSurface() && !frame.isNull() &&
                       frame.size() == slot.size() * surface->devicePixelRatio() && isLit(frame);
            },
            20000);
    }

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
