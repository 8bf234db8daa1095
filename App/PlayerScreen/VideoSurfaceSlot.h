// A place that shows the window's one video surface: when the slot is shown
// it takes the surface in (from wherever it was), fills itself with it and
// gives it the slot's controls flag and double-click action. Without the
// surface it is black. Going away it hands the surface back unparented, so
// the surface outlives every screen that borrowed it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace orvane {

class VideoSurface;

class VideoSurfaceSlot : public QWidget {
    Q_OBJECT
public:
    VideoSurfaceSlot(VideoSurface* surface, QWidget* parent = nullptr);
    ~VideoSurfaceSlot() override;

    void setControls(bool on);
    bool controls() const { return controls_; }
    void setDoubleClickAction(std::function<void()> action);
    // The surface is in this slot now.
    bool holdsSurface() const;
    // Takes the surface in now (also what showing the slot does).
    void take();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<VideoSurface> surface_;
    bool controls_ = true;
    std::function<void()> doubleClick_;
};

} // namespace orvane
