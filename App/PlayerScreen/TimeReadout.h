// Where playback stands: the position over the length, and under it the
// wall-clock time still to play at the chosen speed; a live stream shows
// the live readout instead.
#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace orvane {

struct ViewEnvironment;

class TimeReadout : public QWidget {
    Q_OBJECT
public:
    TimeReadout(const ViewEnvironment& env, QWidget* parent = nullptr);
    QString positionText() const;
    QString remainingText() const;
    bool showsLive() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    const ViewEnvironment& env_;
    QStackedLayout* stack_ = nullptr;
    QWidget* recorded_ = nullptr;
    QWidget* live_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* remaining_ = nullptr;
};

} // namespace orvane
