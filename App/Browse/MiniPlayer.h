// The small player at the foot of the library sidebar: the loaded video's
// live picture (the window's one video surface, borrowed while shown, with
// its controls off) with a thin progress strip, the play state, the title
// and the time, a play/pause button and a button back to the full player.
// A double-click anywhere on it also goes back to the player.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace orvane {

class MiniProgress;
class VideoSurfaceSlot;
struct ViewEnvironment;

class MiniPlayer : public QWidget {
    Q_OBJECT
public:
    explicit MiniPlayer(const ViewEnvironment& env, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return status_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* timeLabel() const { return time_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* expandButton() const { return expand_; }
    VideoSurfaceSlot* pictureSlot() const { return slot_; }
    MiniProgress* progress() const { return progress_; }

    // "1:05 / 10:00": the position and the loaded video's duration.
    static QString timeText(double currentTime, double duration);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPlayer();
    void refreshPlaying();
    void refreshVideo();
    void refreshTime();
    void placePicture();

    const ViewEnvironment& env_;
    QLabel* status_;
    QWidget* picture_;
    VideoSurfaceSlot* slot_;
    MiniProgress* progress_;
    QLabel* title_;
    QLabel* time_;
    QToolButton* play_;
    QToolButton* expand_;
};

} // namespace orvane
