// A small circular progress indicator: a faint full circle with the done
// fraction drawn over it clockwise from the top.
#pragma once

#include <QWidget>

namespace orvane {

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(const QString& objectName, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Clamped to 0…1; anything not a number counts as 0.
    void setValue(double fraction);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
};

} // namespace orvane
