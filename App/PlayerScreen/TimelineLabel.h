// The small time label the timelines show over the hovered point: caption
// text at its natural size, inset 6 by 2, on a rounded fill of the
// palette's window colour (the stand-in for the translucent material).
#pragma once

#include <QLabel>

namespace orvane {

class TimelineLabel : public QLabel {
    Q_OBJECT
public:
    explicit TimelineLabel(const QString& objectName, QWidget* parent = nullptr);
    // Places the label at its natural size centred on (x, y) of its parent.
    void centreAt(double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane
