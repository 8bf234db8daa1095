// What the timeline shows over the hovered point: the seek-preview picture
// (192 × 108, its lower edge 2 pixels above the timeline) and the time
// label. A mouse-transparent child of the timeline's window placed from the
// timeline's geometry, so neither the timeline nor the floating full-screen
// controls clip the picture that reaches above them.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace orvane {

class TimelineLabel;

class TimelineBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureWidth = 192;
    static constexpr int pictureHeight = 108;
    static constexpr int shadowMargin = 8;

    explicit TimelineBubble(QWidget& timeline);

    QString text() const;
    const std::optional<QImage>& preview() const { return preview_; }
    // The centre of the bubble across the timeline, in its coordinates.
    double centreX() const { return centreX_; }
    // Shows the label text and picture centred at bx of the timeline.
    void present(const QString& text, const std::optional<QImage>& preview, double bx);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<QWidget> timeline_;
    TimelineLabel* label_ = nullptr;
    std::optional<QImage> preview_;
    double centreX_ = 0;
};

} // namespace orvane
