// The LIVE badge of a live stream: a red dot while the position is at the
// live edge, and from 15 seconds behind a go-live button with a dimmed dot
// and the time behind beside it.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace orvane {

struct ViewEnvironment;

class LiveReadout : public QWidget {
    Q_OBJECT
public:
    static constexpr double liveThreshold = 15; // seconds behind

    explicit LiveReadout(const ViewEnvironment& env, QWidget* parent = nullptr);

    // The dot's colour as drawn now.
    QColor dotColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    const ViewEnvironment& env_;
    QToolButton* goLive_ = nullptr;
    QLabel* behind_ = nullptr;
    bool atEdge_ = true;
};

} // namespace orvane
