#include "PlayerScreen/VideoSurface.h"

#include "Library/Log.h"
#include "Player/MpvPlayer.h"
#include "Player/MpvRenderContext.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TintedSymbol.h"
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
        context_->frameWaiting();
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
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return Rendering::software;
    QOpenGLContext probe;
    return probe.create() ? Rendering::openGL : Rendering::software;
}

VideoSurface::VideoSurface(PlayerModel& model, QWidget* parent)
    : QWidget(parent), model_(model), player_(dynamic_cast<MpvPlayer*>(&model.player())),
      rendering_(player_ ? preferredRendering() : Rendering::none) {
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    if (rendering_ == Rendering::openGL)
        gl_ = new VideoSurfaceGL(*this);

    playButton_ = new QToolButton(this);
    playButton_->setObjectName(QStringLiteral("videoPlayPause"));
    playButton_->setAutoRaise(true);
    playButton_->setIconSize(QSize(34, 34));
    playButton_->setFixedSize(64, 64);
    playButton_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(0,0,0,140); border-radius: 32px; border: none; }"));
    playButton_->hide();
    connect(playButton_, &QToolButton::clicked, this, [this] { model_.togglePlay(); });
    connect(&model_, &PlayerModel::playingChanged, this, &VideoSurface::refreshPlayButton);
    refreshPlayButton();
}

VideoSurface::~VideoSurface() {
    // The GL child frees its context while its GL context still exists.
    delete gl_;
    context_.reset();
}

bool VideoSurface::hasContext() const {
    return context_ || (gl_ && gl_->hasContext());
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
    const WindowAction& action =
        windowAction(model_.isPlaying() ? WindowActionId::pause : WindowActionId::play);
    setTintedSymbol(*playButton_, action.symbol, Qt::white);
    playButton_->setAccessibleName(action.accessibleName());
    playButton_->setVisible(controls_ && pointerInside_);
    playButton_->raise();
}

void VideoSurface::makeSoftwareContext() {
    if (rendering_ != Rendering::software || context_)
        return;
    try {
        context_ = player_->createSoftwareRenderContext();
        ++contextsMade_;
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("video surface: ") + QString::fromUtf8(error.what()));
        return;
    }
    QPointer<VideoSurface> self(this);
    context_->setUpdateCallback([self] {
        // From mpv's thread: only a posted repaint.
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->postRepaint();
            },
            Qt::QueuedConnection);
    });
}

void VideoSurface::postRepaint() {
    update();
}

void VideoSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    makeSoftwareContext();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!context_)
        return;
    const QSize pixels = size() * devicePixelRatio();
    if (pixels.isEmpty())
        return;
    const bool fresh = context_->frameWaiting();
    if (fresh || lastFrame_.size() != pixels) {
        try {
            lastFrame_ = context_->renderImage(pixels);
            lastFrame_.setDevicePixelRatio(devicePixelRatio());
        } catch (const std::exception& error) {
            Log::error(QStringLiteral("video surface: ") + QString::fromUtf8(error.what()));
            return;
        }
        emit frameDrawn();
    }
    painter.drawImage(QPoint(0, 0), lastFrame_);
}

void VideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (gl_)
        gl_->setGeometry(rect());
    playButton_->move((width() - playButton_->width()) / 2, (height() - playButton_->height()) / 2);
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
