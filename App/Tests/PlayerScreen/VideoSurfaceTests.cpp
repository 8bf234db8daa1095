// The video surface with libmpv drawing a clip made by ffmpeg: in software
// under the offscreen platform, through OpenGL on a display server; moved
// between two slots and back on its one render context.
#include "MpvSurfaceFixture.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "TaskOutcome.h"

#include <QHBoxLayout>
#include <QOpenGLWidget>
#include <QTest>
#include <QToolButton>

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
