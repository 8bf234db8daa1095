// The timeline of a live stream: the seekable window as a bar with the
// played part and a knob, a label over the hovered point saying how far
// it lies behind live, and below the bar how far back the window reaches
// when that is more than two minutes. Click or drag to seek.
#pragma once

#include <QWidget>
#include <optional>

class QLabel;

namespace orvane {

class TimelineLabel;
struct ViewEnvironment;

class LiveTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr double liveThreshold = 15;      // seconds behind that still count as live
    static constexpr double windowLineMinimum = 120; // seconds of window worth mentioning

    explicit LiveTimeline(const ViewEnvironment& env, QWidget* parent = nullptr);

    std::optional<double> hoverX() const { return hoverX_; }
    // "Live", or −m:ss behind the live edge, for seconds behind.
    static QString behindText(double behind);
    // "You can go back 2h 5m" for a window this long; empty up to 2 minutes.
    static QString windowText(double span);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::pair<double, double> window() const; // lo and span
    void setHover(std::optional<double> x);
    void seekTo(double x);
    void refresh();

    const ViewEnvironment& env_;
    std::optional<double> hoverX_;
    TimelineLabel* label_ = nullptr;
    QLabel* windowLine_ = nullptr;
};

} // namespace orvane
