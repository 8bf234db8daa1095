// The video surface with libmpv drawing a clip made by ffmpeg: in software
// under the offscreen platform, through OpenGL on a display server; moved
// between two slots and back on its one render context.
#include "ContentFixture.h"
#include "MediaFixtures.h"
#include "Player/MpvPlayer.h"
#include "PlayerScreen/VideoSurface.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "TaskOutcome.h"

#include <QHBoxLayout>
#include <QOpenGLWidget>
#include <QTest>
#include <QToolButton>

namespace orvane::testing {
namespace {

using fixtures::MediaFixtures;

class SurfaceFixture : public ContentFixture {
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

        auto* row = new QHBoxLayout(window.get());
        first = new VideoSurfaceSlot(surface.get());
        second = new VideoSurfaceSlot(surface.get());
        row->addWidget(first);
        row->addWidget(second);
        // Sizes of their own, so a moved surface draws anew.
        second->setFixedSize(240, 135);
        second->hide();
        window->resize(640, 240);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        surface.reset();
        settle(0);
        mpvModel.reset();
        settle(0);
    }

    // A downloaded video whose file is the generated clip, opened and playing.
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

    // Some of the picture is lit: the test source is colourful, undrawn black.
    static bool drawn(const QImage& image) {
        if (image.isNull())
            return false;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 11)
                if (image.pixelColor(x, y).lightness() > 40)
                    return true;
        return false;
    }
    QImage picture() const {
        if (surface->rendering() == VideoSurface::Rendering::software)
            return surface->lastFrame();
        auto* gl = surface->findChild<QOpenGLWidget*>();
        return gl ? gl->grabFramebuffer() : QImage();
    }
    // Waits for a new lit picture from the surface.
    bool showsVideo() {
        return waitUntil([&] { return drawn(picture()); }, 20000);
    }
    void moveTo(VideoSurfaceSlot* to, VideoSurfaceSlot* from) {
        from->hide();
        to->show();
        settle(200);
    }

    MpvPlayer* mpv = nullptr;
    std::unique_ptr<PlayerModel> mpvModel;
    std::unique_ptr<VideoSurface> surface;
    VideoSurfaceSlot* first = nullptr;
    VideoSurfaceSlot* second = nullptr;
};

class VideoSurfaceOffscreen : public SurfaceFixture {};

TEST_F(VideoSurfaceOffscreen, DrawsTheClipInSoftwareAndMovesOnOneContext) {
    ASSERT_EQ(surface->rendering(), VideoSurface::Rendering::software);
    EXPECT_TRUE(first->holdsSurface());
    playClip();
    ASSERT_TRUE(showsVideo()) << "no drawn frame";
    EXPECT_EQ(surface->lastFrame().size(), first->size() * surface->devicePixelRatio());

    moveTo(second, first);
    EXPECT_TRUE(second->holdsSurface());
    EXPECT_FALSE(first->holdsSurface());
    EXPECT_EQ(surface->size(), second->size());
    // The smaller slot gets a picture of its own size from the same context.
    EXPECT_TRUE(waitUntil(
        [&] {
            return surface->lastFrame().size() == second->size() * surface->devicePixelRatio() &&
                   drawn(surface->lastFrame());
        },
        10000))
        << "no frame in the new slot";
    moveTo(first, second);
    EXPECT_TRUE(first->holdsSurface());
    EXPECT_EQ(surface->contextsMade(), 1);
    EXPECT_TRUE(mpv->hasRenderContext());

    // A slot going away gives the surface back, whole.
    delete first;
    first = nullptr;
    EXPECT_EQ(surface->parentWidget(), nullptr);
    second->show();
    settle();
    EXPECT_TRUE(second->holdsSurface());
    EXPECT_EQ(surface->contextsMade(), 1);
}

TEST_F(VideoSurfaceOffscreen, ControlsAndDoubleClickFollowTheSlot) {
    int doubleClicks = 0;
    first->setDoubleClickAction([&] { ++doubleClicks; });
    first->setControls(false);
    EXPECT_FALSE(surface->controls());
    QTest::mouseClick(surface.get(), Qt::LeftButton);
    EXPECT_EQ(doubleClicks, 0) << "a single click is not held back as half a double-click";
    QTest::mouseDClick(surface.get(), Qt::LeftButton);
    EXPECT_EQ(doubleClicks, 1);

    auto* play = surface->findChild<QToolButton*>(QStringLiteral("videoPlayPause"));
    ASSERT_TRUE(play);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(surface.get(), &enter);
    EXPECT_FALSE(play->isVisible()) << "no minimal controls when the slot turns them off";
    QPointer<QToolButton> same = play;
    first->setControls(true);
    EXPECT_TRUE(play->isVisible());
    EXPECT_EQ(same.data(), play) << "switched, not made anew";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(surface.get(), &leave);
    EXPECT_FALSE(play->isVisible());

    // The second slot's own settings come with the move.
    second->setControls(false);
    moveTo(second, first);
    EXPECT_FALSE(surface->controls());
}

class VideoSurfaceOnDisplay : public SurfaceFixture {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsSet("ORVANE_VIDEO_DISPLAY") &&
            qEnvironmentVariableIsSet("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display server (run under xvfb-run)";
        SurfaceFixture::SetUp();
    }
};

TEST_F(VideoSurfaceOnDisplay, DrawsTheClipThroughOpenGLAndMovesOnOneContext) {
    if (surface->rendering() != VideoSurface::Rendering::openGL)
        GTEST_SKIP() << "no OpenGL on this display";
    playClip();
    ASSERT_TRUE(showsVideo()) << "no drawn frame";
    moveTo(second, first);
    EXPECT_TRUE(second->holdsSurface());
    ASSERT_TRUE(showsVideo()) << "no frame in the new slot";
    moveTo(first, second);
    EXPECT_TRUE(showsVideo());
    EXPECT_TRUE(surface->hasContext());
    EXPECT_TRUE(mpv->hasRenderContext());
    EXPECT_EQ(surface->contextsMade(), 1);
}

} // namespace
} // namespace orvane::testing
