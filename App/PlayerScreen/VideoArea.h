// The video area of the player screen, back to front: the slot holding the
// window's video surface on black, the caption overlay, the toast and the
// loading badge. The overlays are siblings of the slot, never children of
// the surface, so moving the surface leaves them here.
#pragma once

#include <QWidget>

namespace orvane {

class CaptionOverlay;
class LoadingBadge;
class ToastView;
class VideoSurfaceSlot;
struct ViewEnvironment;

class VideoArea : public QWidget {
    Q_OBJECT
public:
    // The lift of captions over the full-screen chrome.
    static constexpr double chromeLift = 130;

    VideoArea(const ViewEnvironment& env, QWidget* parent = nullptr);

    VideoSurfaceSlot& slot() const { return *slot_; }
    CaptionOverlay& captions() const { return *captions_; }
    ToastView& toast() const { return *toast_; }
    LoadingBadge& badge() const { return *badge_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshChrome();

    const ViewEnvironment& env_;
    VideoSurfaceSlot* slot_ = nullptr;
    CaptionOverlay* captions_ = nullptr;
    ToastView* toast_ = nullptr;
    LoadingBadge* badge_ = nullptr;
};

} // namespace orvane
