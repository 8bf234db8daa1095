// The caption being spoken, as white text on a dark rounded box near the
// bottom of the video area, sized to the area's height. It covers the
// whole area without taking clicks; the box keeps at least `lift` from the
// bottom (room for the full-screen chrome), moving there in 0.25 s.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace orvane {

class PlayerModel;

class CaptionOverlay : public QWidget {
    Q_OBJECT
public:
    struct Geometry {
        double fontSize = 0;    // points
        double maxWidth = 0;    // of the box
        double bottomInset = 0; // from the area's bottom to the box's bottom

        bool operator==(const Geometry&) const = default;
    };
    // Where captions go in an area of this size with this lift.
    static Geometry geometry(QSizeF area, double lift);
    static constexpr double horizontalPadding = 0.45; // × font size
    static constexpr double verticalPadding = 0.2;    // × font size

    CaptionOverlay(PlayerModel& model, QWidget* parent = nullptr);

    // The wanted lift; the drawn one follows it animated.
    void setLift(double lift);
    double lift() const { return lift_; }
    double shownLift() const { return shownLift_; }
    // The box as drawn now; empty while there is no caption.
    QRectF captionBox() const;
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QFont captionFont(double size) const;
    // The wrapped text's size within the box's width.
    QSizeF textSize(const Geometry& geometry) const;

    PlayerModel& model_;
    QString text_;
    double lift_ = 0;
    double shownLift_ = 0;
    QVariantAnimation* liftAnimation_ = nullptr;
};

} // namespace orvane
