// The window's one picture of the video: it owns the player's one render
// context and draws mpv's frames, through OpenGL where the display offers
// it, else with mpv's software renderer (the offscreen platform). The
// player screen and the mini player borrow it in turn through their
// VideoSurfaceSlot; moving it never makes a second context. While its
// controls are on and the pointer is over it, a centred play/pause button
// shows; a double-click runs the slot's action. Single clicks are never
// held back waiting for a second one.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QToolButton;

namespace orvane {

class MpvPlayer;
class MpvRenderContext;
class PlayerModel;
class VideoSurfaceGL;

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    enum class Rendering { none, software, openGL };

    // Draws what the model's player plays when that player is mpv's;
    // otherwise stays black.
    explicit VideoSurface(PlayerModel& model, QWidget* parent = nullptr);
    ~VideoSurface() override;

    Rendering rendering() const { return rendering_; }
    // The platform's choice for a player that draws: OpenGL unless the
    // platform is offscreen or no GL context can be made.
    static Rendering preferredRendering();

    // The minimal controls (the centred play/pause); the same value again
    // changes nothing.
    void setControls(bool on);
    bool controls() const { return controls_; }
    void setDoubleClickAction(std::function<void()> action);

    // Render contexts made so far and whether one lives now.
    int contextsMade() const { return contextsMade_; }
    bool hasContext() const;
    // The last frame the software renderer drew (empty otherwise).
    const QImage& lastFrame() const { return lastFrame_; }

signals:
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class VideoSurfaceGL;
    void makeSoftwareContext();
    void postRepaint();
    void refreshPlayButton();

    PlayerModel& model_;
    MpvPlayer* const player_;
    const Rendering rendering_;
    std::unique_ptr<MpvRenderContext> context_; // software rendering only
    VideoSurfaceGL* gl_ = nullptr;
    QToolButton* playButton_ = nullptr;
    bool controls_ = true;
    bool pointerInside_ = false;
    std::function<void()> doubleClick_;
    int contextsMade_ = 0;
    QImage lastFrame_;
};

} // namespace orvane
