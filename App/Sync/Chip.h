// A small capsule label of a sync row: green ("On iPad") for a device that
// holds the video, grey ("iCloud only") otherwise.
#pragma once

#include <QLabel>

namespace orvane {

class Chip : public QLabel {
    Q_OBJECT
public:
    Chip(const QString& text, bool on, QWidget* parent = nullptr);

    void set(const QString& text, bool on);
    bool isOn() const { return on_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};

} // namespace orvane
