// What the timeline shows over the hovered point: the seek-preview picture
// (192 × 108, its lower edge 2 pixels above the timeline) and the time
// label. A mouse-transparent child of the timeline's window placed from the
// timeline's geometry, so neither the timeline nor the floating full-screen
// controls clip the picture that reaches above them.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace orvane {

class MotionValue;
class TimelineLabel;

class TimelineBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureWidth = 192;
    static constexpr int pictureHeight = 108;
    static constexpr int shadowMargin = 8;

    TimelineBubble(QWidget& timeline, std::function<bool()> reduceMotion);

    QString text() const;
    const std::optional<QImage>& preview() const { return preview_; }
    // The centre of the bubble across the timeline, in its coordinates.
    double centreX() const { return centreX_; }
    // Shows the label text and picture centred at bx of the timeline. A
    // picture that comes grows out of the hovered point (from 0.85) and
    // fades in, with an ease-out of 0.12 s.
    void present(const QString& text, const std::optional<QImage>& preview, double bx);
    // Hides it; the picture on screen goes the way it came.
    void dismiss();
    // How far the picture is in: 0 gone, 1 fully shown.
    double picturePresence() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    QPointF pictureAnchor() const;

    QPointer<QWidget> timeline_;
    std::function<bool()> reduceMotion_;
    MotionValue* pictureIn_ = nullptr;
    TimelineLabel* label_ = nullptr;
    std::optional<QImage> preview_;
    double centreX_ = 0;
};

} // namespace orvane
