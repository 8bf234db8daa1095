// One segment of a row of exclusive choices (the Now Playing / Library
// switch, the search's length, the Add Videos sheet's Up Next choice): the
// chosen segment is filled with the palette's highlight and its text drawn
// in the highlighted text colour, the others with the button colour, so the
// choice reads at a glance in light and dark schemes alike. The row's ends
// are rounded; a segment finds its place among the segments of its parent's
// layout.
#pragma once

#include <QToolButton>
#include <utility>

namespace orvane {

class SegmentButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int padding = 10; // on either side of the text
    static constexpr int radius = 5;   // of the row's outer corners

    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

    // The fill and text colours for checked or not, as drawn.
    static QColor fill(const QPalette& palette, bool checked);
    static QColor textColor(const QPalette& palette, bool checked, bool enabled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether a segment lies before or after this one in the same row.
    std::pair<bool, bool> neighbours() const;
};

} // namespace orvane
