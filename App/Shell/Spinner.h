// A small spinning progress indicator of indeterminate work.
#pragma once

#include <QWidget>

namespace orvane {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 16);
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    // In degrees, from 0 to 330 in steps of 30.
    int angle_ = 0;
    // The running timer's id, or 0 when none runs; showing and hiding test it so that only one
    // timer is ever started.
    int timer_ = 0;
};

} // namespace orvane
