// What a person sees on the X server while a clip plays: the overlays of
// the video area (the caption, the toast, the loading badge) and the
// full-screen chrome drawn over the moving picture, read back from the
// screen itself, for each way the surface can draw.
#include "MpvSurfaceFixture.h"
#include "PlayerScreen/CaptionOverlay.h"
#include "PlayerScreen/LoadingBadge.h"
#include "PlayerScreen/PanelViews.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/ToastView.h"
#include "PlayerScreen/VideoArea.h"
#include "PlayerScreen/VideoSurfaceProbe.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <functional>

namespace orvane::testing {
namespace {

// The screen's pixels in part of a rect: how many are near white (text,
// glyphs), how many lit and coloured (the test picture), and how light the
// rest is (an overlay's box dims what is under it).
struct Pixels {
    int total = 0;
    int white = 0;
    int coloured = 0;
    long long otherLightness = 0; // summed over the pixels that are not white
};

Pixels count(const QImage& image, const QRect& area) {
    Pixels pixels;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            ++pixels.total;
            if (colour.lightness() > 190 && colour.hslSaturation() < 50)
                ++pixels.white;
            else
                pixels.otherLightness += colour.lightness();
            if (colour.hslSaturation() > 90 && colour.lightness() > 50)
                ++pixels.coloured;
        }
    return pixels;
}

struct Named {
    const char* name;
    VideoSurface::Rendering rendering;
};

class VideoOverlaysOnDisplay : public MpvSurfaceFixture,
                               public ::testing::WithParamInterface<Named> {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsSet("ORVANE_VIDEO_DISPLAY") &&
            qEnvironmentVariableIsSet("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display server (run under xvfb-run)";
        rendering = GetParam().rendering;
        MpvSurfaceFixture::SetUp();
        views = std::make_unique<ViewEnvironment>(*mpvModel, *library, clock, *defaults);
        views->videoSurface = surface.get();
        views->engine = engine.get();
        views->reduceMotion = [] {
            return true;
        };
        PanelViews::install(*views);
        screen = new PlayerScreen(*views, nullptr, engine.get());
        host(*screen, {960, 600});
        window->move(0, 0);
        ASSERT_TRUE(
            waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
    }
    void TearDown() override {
        if (screen) {
            window.reset();
            views.reset();
        }
        MpvSurfaceFixture::TearDown();
    }

    // What the X server shows of the window now.
    QImage shown() const {
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QRect onWindow(const QWidget& widget, QRect rect) const {
        return QRect(widget.mapTo(window.get(), rect.topLeft()), rect.size());
    }
    QRect onWindow(const QWidget& widget) const { return onWindow(widget, widget.rect()); }
    // Waits until the screen's picture passes check; the last one is kept.
    bool screenShows(const std::function<bool(const QImage&)>& check) {
        return waitUntil(
            [&] {
                last = shown();
                return check(last);
            },
            20000);
    }
    void keepPicture(const char* name) const {
        const QString folder = qEnvironmentVariable("ORVANE_TEST_SCRATCH");
        if (!folder.isEmpty())
            last.save(folder + QStringLiteral("/overlays-%1-%2.png")
                                   .arg(QLatin1String(GetParam().name), QLatin1String(name)));
    }
    // Light writing on a box that dims the picture to well under half its
    // lightness: an overlay is on the screen at area.
    static bool overlayAt(const QImage& image, const QRect& area) {
        const Pixels pixels = count(image, area);
        const int others = pixels.total - pixels.white;
        return pixels.total > 0 && pixels.white * 100 > pixels.total && others > 0 &&
               pixels.otherLightness / others < 75;
    }
    // The moving test picture shows at area.
    static bool videoAt(const QImage& image, const QRect& area) {
        const Pixels pixels = count(image, area);
        return pixels.total > 0 && pixels.coloured * 4 > pixels.total;
    }

    std::unique_ptr<ViewEnvironment> views;
    PlayerScreen* screen = nullptr;
    QImage last;
};

TEST_P(VideoOverlaysOnDisplay, CaptionToastBadgeAndChromeShowOverThePlayingVideo) {
    EXPECT_EQ(surface->rendering(), GetParam().rendering);
    playClip(QStringLiteral("Lift on three — one, two,\nthree, and up she goes!"));
    VideoArea& area = screen->videoArea();
    // A strip of the picture no overlay covers: left of centre, mid-height.
    const auto pictureStrip = [&] {
        return onWindow(area, QRect(area.width() / 12, area.height() * 2 / 5, area.width() / 6,
                                    area.height() / 5));
    };
    ASSERT_TRUE(screenShows([&](const QImage& image) { return videoAt(image, pictureStrip()); }))
        << "the picture never reached the screen";

    CaptionOverlay& caption = area.captions();
    ASSERT_TRUE(waitUntil([&] { return !caption.captionBox().isEmpty(); }));
    const QRect captionBox = onWindow(caption, caption.captionBox().toAlignedRect());
    EXPECT_TRUE(screenShows([&](const QImage& image) {
        return overlayAt(image, captionBox) && videoAt(image, pictureStrip());
    })) << "no caption over the video";
    keepPicture("caption");

    mpvModel->show(QStringLiteral("Added to Up Next"));
    ToastView& toast = area.toast();
    ASSERT_TRUE(waitUntil([&] { return toast.isVisible(); }));
    EXPECT_TRUE(screenShows([&](const QImage& image) {
        return overlayAt(image, onWindow(toast).adjusted(8, 4, -8, -4)) &&
               videoAt(image, pictureStrip()) && overlayAt(image, captionBox);
    })) << "no toast over the video";
    keepPicture("toast");

    // Another video asked for whose link the engine holds back: the badge
    // shows over the one still playing.
    const QString held = QDir(root.path()).filePath(QStringLiteral("release-resolve"));
    answer("resolve", json::Value{{"until", held.toStdString()}});
    auto opening = mpvModel->open(QStringLiteral("https://www.youtube.com/watch?v=heldBack001"));
    LoadingBadge& badge = area.badge();
    ASSERT_TRUE(waitUntil([&] { return badge.isVisible(); }));
    EXPECT_TRUE(screenShows([&](const QImage& image) {
        return overlayAt(image, onWindow(badge).adjusted(6, 3, -6, -3)) &&
               videoAt(image, pictureStrip());
    })) << "no loading badge over the video";
    keepPicture("badge");

    // Full screen: the chrome floats over the bottom of the picture and the
    // caption rises above it.
    mpvModel->setIsFullScreen(true);
    QWidget& chrome = screen->chrome();
    ASSERT_TRUE(waitUntil([&] {
        return chrome.isVisible() && area.geometry().contains(chrome.geometry().center()) &&
               caption.shownLift() == caption.lift() && caption.lift() > 0;
    }));
    EXPECT_TRUE(screenShows([&](const QImage& image) {
        const QRect bar = onWindow(chrome);
        const QRect lifted = onWindow(caption, caption.captionBox().toAlignedRect());
        return count(image, bar).white > 0 && overlayAt(image, lifted) &&
               lifted.bottom() < bar.top() && videoAt(image, pictureStrip());
    })) << "no chrome and lifted caption over the video in full screen";
    keepPicture("fullscreen");
}

INSTANTIATE_TEST_SUITE_P(Renderings, VideoOverlaysOnDisplay,
                         ::testing::Values(Named{"software", VideoSurface::Rendering::software},
                                           Named{"openGL", VideoSurface::Rendering::openGL}),
                         [](const auto& info) { return std::string(info.param.name); });

// The display decides: GL that runs on the processor (as Xvfb's does) is
// not worth a GL surface.
TEST(VideoSurfaceChoiceOnDisplay, FollowsWhereTheDisplaysGLRuns) {
    if (!qEnvironmentVariableIsSet("ORVANE_VIDEO_DISPLAY") || !qEnvironmentVariableIsSet("DISPLAY"))
        GTEST_SKIP() << "needs a display server (run under xvfb-run)";
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    const VideoSurfaceProbe::Answer answer = VideoSurfaceProbe::probe();
    ASSERT_NE(answer.renderer, VideoSurfaceProbe::Renderer::none) << "no GLX on this display";
    EXPECT_FALSE(answer.name.isEmpty());
    EXPECT_EQ(answer.renderer == VideoSurfaceProbe::Renderer::software,
              VideoSurfaceProbe::isSoftwareRendererName(answer.name))
        << qPrintable(answer.name);
    EXPECT_EQ(VideoSurface::preferredRendering() == VideoSurface::Rendering::openGL,
              answer.renderer == VideoSurfaceProbe::Renderer::hardware);
}

} // namespace
} // namespace orvane::testing
