// The content of the main window while a video is open: the video area
// over the timeline and the control bar, and from 940 pixels wide the side
// panel, when the bar still fits beside it. In full screen the video fills the screen and the
// timeline and the bar float over its bottom on a dark gradient, while the model shows them. The
// screen writes the model's panelFits on every resize and reports the pointer on the floating
// controls; the panel keeps the user's choice.
#pragma once

#include <QWidget>
#include <optional>

namespace orvane {

class ControlBar;
class Engine;
class MotionValue;
class SidePanel;
class VideoArea;
struct ViewEnvironment;

class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelMinimumWidth = 940; // this wide has room for the panel
    static constexpr int timelineHeight = 54;

    // engine: the one the Info tab names; Engine::shared() when none.
    PlayerScreen(const ViewEnvironment& env, QWidget* parent = nullptr, Engine* engine = nullptr);

    // The factory the view environment gives the window.
    static QWidget* make(const ViewEnvironment& env, QWidget* parent);

    VideoArea& videoArea() const { return *videoArea_; }
    SidePanel& sidePanel() const { return *sidePanel_; }
    QWidget& chrome() const { return *chrome_; }
    ControlBar& controlBar() const { return *controlBar_; }
    bool panelShown() const;
    // How much of the panel's width the main column leaves it now: 0 without
    // the panel, 1 with it (the spring passes 1 on the way).
    double panelShare() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    // share: how far in the panel is; the running move's when none.
    void placeWindowed(std::optional<double> share = std::nullopt);
    void applyMode();
    bool panelFits() const;

    const ViewEnvironment& env_;
    VideoArea* videoArea_ = nullptr;
    QWidget* gradient_ = nullptr; // behind the floating chrome
    QWidget* chrome_ = nullptr;   // the timeline and the control bar
    QWidget* timeline_ = nullptr;
    ControlBar* controlBar_ = nullptr;
    QWidget* divider_ = nullptr;
    SidePanel* sidePanel_ = nullptr;
    bool fullScreenLayout_ = false;
    bool laidOutFull_ = false; // the layout of the last relayout
    MotionValue* panelShare_ = nullptr;
};

} // namespace orvane
