// Paints the ordinary timeline from timelineLayout(): the bar with its
// chapters, progress and marks. The bar's extra half-thickness (grow) is
// animated with a short spring when the pointer enters or leaves, and
// jumps when animations are off. Takes no mouse events: the timeline
// around it handles the pointer.
#pragma once

#include "PlayerScreen/TimelineLayout.h"

#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace orvane {

struct ViewEnvironment;

// The colour of a named canvas colour at full opacity: the palette's text
// (primary) and its dimmed form (secondary), the others fixed.
QColor canvasColor(CanvasColor color, const QPalette& palette);

class TimelineCanvas : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double grow READ grow WRITE setGrow)
public:
    TimelineCanvas(const ViewEnvironment& env, QWidget* parent = nullptr);

    std::optional<double> hoverX() const { return hoverX_; }
    // Sets the hover line; the bar grows while there is one.
    void setHoverX(std::optional<double> x);
    double grow() const { return grow_; }
    void setGrow(double grow);
    // The shapes as they are painted now.
    std::vector<CanvasShape> layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void growTo(double target);

    const ViewEnvironment& env_;
    std::optional<double> hoverX_;
    double grow_ = 0;
    double growTarget_ = 0;
    QVariantAnimation* growAnimation_ = nullptr;
};

} // namespace orvane
