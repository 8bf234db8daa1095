#include "PlayerScreen/VideoSurface.h"

#include "Library/Log.h"
#include "Player/MpvPlayer.h"
#include "Player/MpvRenderContext.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TintedSymbol.h"
#include "PlayerScreen/VideoSurfaceProbe.h"
#include "PlayerScreen/VideoSurfaceRenderer.h"
#include "Shell/WindowActions.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <stdexcept>

namespace orvane {

// The GL drawing of the surface: a child that fills it and lets the mouse
// through to it. Its render context goes with the GL context it was made
// for (reparenting into another window replaces that) and comes back in the
// next initializeGL, so there are never two.
class VideoSurfaceGL : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VideoSurfaceGL(VideoSurface& surface) : QOpenGLWidget(&surface), surface_(surface) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Draws do not wait for the frame's time, so mpv times the next
        // frames from the swaps it is told of.
        connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
            if (context_)
                context_->reportSwap();
        });
    }
    ~VideoSurfaceGL() override {
        makeCurrent();
        context_.reset();
        doneCurrent();
    }
    bool hasContext() const { return context_ != nullptr; }

protected:
    void initializeGL() override {
        context_.reset();
        try {
            context_ = surface_.player_->createOpenGLRenderContext(&procAddress, nullptr);
            ++surface_.contextsMade_;
        } catch (const std::exception& error) {
            Log::error(QStringLiteral("video surface: ") + QString::fromUtf8(error.what()));
            // A picture in software beats a black one.
            QMetaObject::invokeMethod(
                &surface_, [surface = &surface_] { surface->fallBackToSoftware(); },
                Qt::QueuedConnection);
            return;
        }
        QPointer<VideoSurfaceGL> self(this);
        context_->setUpdateCallback([self] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->update();
                },
                Qt::QueuedConnection);
        });
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            context_.reset();
            doneCurrent();
        });
    }
    void paintGL() override {
        if (!context_)
            return;
        if (context_->frameWaiting())
            ++surface_.framesShown_;
        context_->renderFramebuffer(static_cast<int>(defaultFramebufferObject()),
                                    size() * devicePixelRatio());
    }

private:
    static void* procAddress(void*, const char* name) {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        return current ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
    }

    VideoSurface& surface_;
    std::unique_ptr<MpvRenderContext> context_;
};

VideoSurface::Rendering VideoSurface::preferredRendering() {
    return VideoSurfaceProbe::probe().renderer == VideoSurfaceProbe::Renderer::hardware
               ? Rendering::openGL
               : Rendering::software;
}

VideoSurface::VideoSurface(PlayerModel& model, QWidget* parent)
    : VideoSurface(
          model, dynamic_cast<MpvPlayer*>(&model.player()) ? preferredRendering() : Rendering::none,
          parent) {}

VideoSurface::VideoSurface(PlayerModel& model, Rendering rendering, QWidget* parent)
    : QWidget(parent), model_(model), player_(dynamic_cast<MpvPlayer*>(&model.player())),
      rendering_(player_ ? rendering : Rendering::none) {
    // Where GL is not even possible, software is what there is.
    if (rendering_ == Rendering::openGL &&
        QGuiApplication::platformName() == QLatin1String("offscreen"))
        rendering_ = Rendering::software;
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    if (rendering_ == Rendering::openGL)
        gl_ = new VideoSurfaceGL(*this);
    connect(&model_, &PlayerModel::playingChanged, this, &VideoSurface::refreshPlayButton);
}

void VideoSurface::makePlayButton() {
    playButton_ = new QToolButton(this);
    playButton_->setObjectName(QStringLiteral("videoPlayPause"));
    playButton_->setAutoRaise(true);
    playButton_->setIconSize(QSize(34, 34));
    playButton_->setFixedSize(64, 64);
    playButton_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(0,0,0,140); border-radius: 32px; border: none; }"));
    playButton_->hide();
    connect(playButton_, &QToolButton::clicked, this, [this] { model_.togglePlay(); });
    placePlayButton();
}

void VideoSurface::placePlayButton() {
    if (playButton_)
        playButton_->move((width() - playButton_->width()) / 2,
                          (height() - playButton_->height()) / 2);
}

VideoSurface::~VideoSurface() {
    // The GL child frees its context while its GL context still exists;
    // the drawing thread stops before the widget it posts to goes.
    delete gl_;
    renderer_.reset();
}

bool VideoSurface::hasContext() const {
    return renderer_ || (gl_ && gl_->hasContext());
}

VideoSurface::FrameCounts VideoSurface::frameCounts() const {
    if (!renderer_)
        return {framesShown_, framesShown_, 0}; // GL draws what it shows
    const VideoSurfaceRenderer::Counts counts = renderer_->counts();
    return {counts.drawn, framesShown_, counts.replaced};
}

void VideoSurface::setControls(bool on) {
    if (controls_ == on)
        return;
    controls_ = on;
    refreshPlayButton();
}

void VideoSurface::setDoubleClickAction(std::function<void()> action) {
    doubleClick_ = std::move(action);
}

void VideoSurface::refreshPlayButton() {
    // Made when it is first to show: its stylesheet and symbols cost the
    // start of every window, and most windows never have the pointer over
    // a video with the controls on. Until then nothing shows it.
    const bool wanted = controls_ && pointerInside_;
    if (!playButton_) {
        if (!wanted)
            return;
        makePlayButton();
    }
    const WindowAction& action =
        windowAction(model_.isPlaying() ? WindowActionId::pause : WindowActionId::play);
    setTintedSymbol(*playButton_, action.symbol, Qt::white);
    playButton_->setAccessibleName(action.accessibleName());
    playButton_->setVisible(wanted);
    playButton_->raise();
}

void VideoSurface::makeSoftwareContext() {
    if (rendering_ != Rendering::software || renderer_)
        return;
    std::unique_ptr<MpvRenderContext> context;
    try {
        context = player_->createSoftwareRenderContext();
        ++contextsMade_;
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("video surface: ") + QString::fromUtf8(error.what()));
        return;
    }
    // From the drawing thread: only a posted repaint. The renderer stops
    // before this widget goes, and a posted call dies with its receiver.
    renderer_ = std::make_unique<VideoSurfaceRenderer>(std::move(context), [this] {
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    });
    renderer_->setSize(isVisible() ? framePixels() : QSize(), devicePixelRatio());
}

void VideoSurface::fallBackToSoftware() {
    if (rendering_ != Rendering::openGL || !gl_ || gl_->hasContext())
        return;
    delete std::exchange(gl_, nullptr);
    rendering_ = Rendering::software;
    if (isVisible())
        makeSoftwareContext();
}

QSize VideoSurface::framePixels() const {
    return size() * devicePixelRatio();
}

void VideoSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    makeSoftwareContext();
    if (renderer_)
        renderer_->setSize(framePixels(), devicePixelRatio());
}

void VideoSurface::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Nobody sees a hidden surface's frames: none are drawn.
    if (renderer_)
        renderer_->setSize(QSize(), devicePixelRatio());
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (renderer_) {
        renderer_->setSize(framePixels(), devicePixelRatio());
        if (QImage fresh = renderer_->takeFrame(); !fresh.isNull()) {
            lastFrame_ = std::move(fresh);
            ++framesShown_;
            emit frameDrawn();
        }
    }
    // The frame covers the surface but while a new size is being drawn.
    const QRect frame(QPoint(0, 0), lastFrame_.deviceIndependentSize().toSize());
    if (lastFrame_.isNull() || !frame.contains(rect())) {
        QRegion black(rect());
        if (!lastFrame_.isNull())
            black -= frame;
        for (const QRect& part : black)
            painter.fillRect(part, Qt::black);
    }
    if (!lastFrame_.isNull())
        painter.drawImage(QPoint(0, 0), lastFrame_);
}

void VideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (gl_)
        gl_->setGeometry(rect());
    if (renderer_ && isVisible())
        renderer_->setSize(framePixels(), devicePixelRatio());
    placePlayButton();
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && doubleClick_) {
        const std::function<void()> action = doubleClick_;
        action();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void VideoSurface::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    pointerInside_ = true;
    refreshPlayButton();
}

void VideoSurface::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    pointerInside_ = false;
    refreshPlayButton();
}

} // namespace orvane

#include "VideoSurface.moc"
