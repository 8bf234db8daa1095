// The video surface with libmpv drawing a clip made by ffmpeg: in software
// under the offscreen platform, through OpenGL on a display server; moved
// between two slots and back on its one render context.
#include "MpvSurfaceFixture.h"
#include "Platform/Defaults/Defaults.h"
#include "PlayerScreen/VideoSurfaceProbe.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "TaskOutcome.h"

#include <QHBoxLayout>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <thread>

namespace orvane::testing {
namespace {

class SurfaceFixture : public MpvSurfaceFixture {
protected:
    void SetUp() override {
        MpvSurfaceFixture::SetUp();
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

    QImage picture() const {
        if (surface->rendering() == VideoSurface::Rendering::software)
            return surface->lastFrame();
        auto* gl = surface->findChild<QOpenGLWidget*>();
        return gl ? gl->grabFramebuffer() : QImage();
    }
    // Waits for a new lit picture from the surface.
    bool showsVideo() {
        return waitUntil([&] { return isLit(picture()); }, 20000);
    }
    void moveTo(VideoSurfaceSlot* to, VideoSurfaceSlot* from) {
        from->hide();
        to->show();
        settle(200);
    }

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
    // The window copies the frame as it is: every pixel must be opaque, or
    // it would turn transparent in a backing store with alpha.
    const QImage& frame = surface->lastFrame();
    ASSERT_EQ(frame.format(), QImage::Format_RGB32);
    int seeThrough = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* pixel = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            seeThrough += qAlpha(pixel[x]) != 255;
    }
    EXPECT_EQ(seeThrough, 0);

    moveTo(second, first);
    EXPECT_TRUE(second->holdsSurface());
    EXPECT_FALSE(first->holdsSurface());
    EXPECT_EQ(surface->size(), second->size());
    // The smaller slot gets a picture of its own size from the same context.
    EXPECT_TRUE(waitUntil(
        [&] {
            return surface->lastFrame().size() == second->size() * surface->devicePixelRatio() &&
                   isLit(surface->lastFrame());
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

// The frames are drawn on a thread of their own: a window's thread that is
// busy holds none of them back, and once free it shows the newest, not a
// backlog. A hidden surface draws nothing.
TEST_F(VideoSurfaceOffscreen, DrawsOffTheWindowsThreadAndNotWhileHidden) {
    playClip();
    ASSERT_TRUE(showsVideo()) << "no drawn frame";
    const VideoSurface::FrameCounts before = surface->frameCounts();
    // A long handler on the window's thread: no events run meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const VideoSurface::FrameCounts busy = surface->frameCounts();
    EXPECT_GE(busy.drawn - before.drawn, 3) << "drawing waited for the window's thread";
    EXPECT_EQ(busy.shown, before.shown);
    ASSERT_TRUE(waitUntil([&] { return surface->frameCounts().shown > before.shown; }));
    const VideoSurface::FrameCounts caughtUp = surface->frameCounts();
    EXPECT_GE(caughtUp.replaced - before.replaced, busy.drawn - before.drawn - 1)
        << "frames the window never took were not replaced by the newest";
    EXPECT_LE(caughtUp.shown - before.shown, 2) << "the window worked off a backlog";

    first->hide();
    settle(100);
    const int hiddenAt = surface->frameCounts().drawn;
    settle(700);
    // One frame may have been under way when the surface went.
    EXPECT_LE(surface->frameCounts().drawn - hiddenAt, 1) << "a hidden surface kept drawing";
    first->show();
    const int shownAt = surface->frameCounts().shown;
    EXPECT_TRUE(waitUntil([&] { return surface->frameCounts().shown > shownAt + 2; }, 10000))
        << "drawing did not resume when shown again";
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

    const auto playButton = [&] {
        return surface->findChild<QToolButton*>(QStringLiteral("videoPlayPause"));
    };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(surface.get(), &enter);
    EXPECT_FALSE(playButton() && playButton()->isVisible())
        << "no minimal controls when the slot turns them off";
    first->setControls(true);
    QToolButton* play = playButton();
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->isVisible());
    EXPECT_FALSE(play->accessibleName().isEmpty());
    const QPointer<QToolButton> same = play;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(surface.get(), &leave);
    EXPECT_FALSE(play->isVisible());
    QCoreApplication::sendEvent(surface.get(), &enter);
    EXPECT_EQ(playButton(), same.data()) << "shown again, not made anew";
    EXPECT_TRUE(play->isVisible());
    QCoreApplication::sendEvent(surface.get(), &leave);

    // The second slot's own settings come with the move.
    second->setControls(false);
    moveTo(second, first);
    EXPECT_FALSE(surface->controls());
}

// Which GL is worth a GL surface: only one a graphics processor runs.
TEST(VideoSurfaceProbe, TellsSoftwareRasterisersFromGraphicsProcessors) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SwiftShader Device (Subzero) (0x0000C0DE)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        // Radeon drivers name the LLVM they compile shaders with.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"virgl", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(VideoSurfaceProbe::isSoftwareRendererName(QString::fromUtf8(row.name)),
                  row.software)
            << row.name;
}

// The answer a start uses is the last probe's; a display that never had a
// graphics processor leaves the defaults as they were.
TEST(VideoSurfaceProbe, RemembersTheLastAnswerForTheNextStart) {
    using VideoSurfaceProbe::Renderer;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    Defaults defaults(path);
    EXPECT_EQ(VideoSurfaceProbe::remembered(defaults), Renderer::software);
    VideoSurfaceProbe::remember(defaults, {Renderer::software, QStringLiteral("llvmpipe")});
    VideoSurfaceProbe::remember(defaults, {Renderer::none, QString()});
    EXPECT_FALSE(defaults.lookup<QString>(QStringLiteral("videoRenderer")).value)
        << "written though nothing changed";

    VideoSurfaceProbe::remember(defaults, {Renderer::hardware, QStringLiteral("Mesa Intel(R) Xe")});
    EXPECT_EQ(VideoSurfaceProbe::remembered(defaults), Renderer::hardware);
    defaults.waitForWrites();
    EXPECT_EQ(VideoSurfaceProbe::remembered(Defaults(path)), Renderer::hardware)
        << "not kept for the next start";
    // The driver went (or GL broke): the next start draws in software.
    VideoSurfaceProbe::remember(defaults, {Renderer::none, QString()});
    EXPECT_EQ(VideoSurfaceProbe::remembered(defaults), Renderer::software);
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
    // Plays, moves the surface to the other slot and back, drawing in each.
    void drawsAndMovesOnOneContext() {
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
};

// As the display chooses: in software where its GL runs on the processor.
TEST_F(VideoSurfaceOnDisplay, DrawsTheClipAsTheDisplayChoosesAndMovesOnOneContext) {
    EXPECT_EQ(surface->rendering(), VideoSurface::preferredRendering());
    drawsAndMovesOnOneContext();
}

class VideoSurfaceOnDisplayGL : public VideoSurfaceOnDisplay {
protected:
    void SetUp() override {
        // GL asked for even where the display's GL runs on the processor.
        rendering = VideoSurface::Rendering::openGL;
        VideoSurfaceOnDisplay::SetUp();
    }
};

TEST_F(VideoSurfaceOnDisplayGL, DrawsTheClipThroughOpenGLAndMovesOnOneContext) {
    if (surface->rendering() != VideoSurface::Rendering::openGL)
        GTEST_SKIP() << "no OpenGL on this display";
    drawsAndMovesOnOneContext();
}

} // namespace
} // namespace orvane::testing
