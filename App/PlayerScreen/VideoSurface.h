// The window's one picture of the video: it owns the player's one render
// context and draws mpv's frames, through OpenGL where a graphics processor
// does GL's work, else with mpv's software renderer on a thread of its own
// (the offscreen platform, and GL that runs on the processor), whose
// finished frames the window's thread only copies into the window. Either
// way the overlays over the video stay ordinary widgets composed by Qt. The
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
class VideoSurfaceRenderer;

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    enum class Rendering { none, software, openGL };

    // Draws what the model's player plays when that player is mpv's;
    // otherwise stays black. Without a rendering given it asks the display
    // (preferredRendering) at once.
    explicit VideoSurface(PlayerModel& model, QWidget* parent = nullptr);
    VideoSurface(PlayerModel& model, Rendering rendering, QWidget* parent = nullptr);
    ~VideoSurface() override;

    // OpenGL falls back to software when mpv refuses the GL context.
    Rendering rendering() const { return rendering_; }
    // The display's choice for a player that draws, asked of its GL driver
    // now: OpenGL only where GL runs on a graphics processor.
    static Rendering preferredRendering();

    // The minimal controls (the centred play/pause); the same value again
    // changes nothing.
    void setControls(bool on);
    bool controls() const { return controls_; }
    void setDoubleClickAction(std::function<void()> action);

    // Render contexts made so far and whether one lives now.
    int contextsMade() const { return contextsMade_; }
    bool hasContext() const;
    // The last frame the software renderer drew that the window showed
    // (empty otherwise).
    const QImage& lastFrame() const { return lastFrame_; }
    // Frames finished by the drawing thread, shown by the window, and
    // finished ones a newer frame replaced before the window took them
    // (through GL a frame is drawn where it is shown).
    struct FrameCounts {
        int drawn = 0;
        int shown = 0;
        int replaced = 0;
    };
    FrameCounts frameCounts() const;

signals:
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class VideoSurfaceGL;
    void makeSoftwareContext();
    void fallBackToSoftware();
    QSize framePixels() const;
    void makePlayButton();
    void placePlayButton();
    void refreshPlayButton();

    PlayerModel& model_;
    MpvPlayer* const player_;
    Rendering rendering_;
    std::unique_ptr<VideoSurfaceRenderer> renderer_; // software rendering only
    VideoSurfaceGL* gl_ = nullptr;
    QToolButton* playButton_ = nullptr; // made when first shown
    bool controls_ = true;
    bool pointerInside_ = false;
    std::function<void()> doubleClick_;
    int contextsMade_ = 0;
    QImage lastFrame_;
    int framesShown_ = 0;
};

} // namespace orvane
