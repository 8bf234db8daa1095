// The scrub bar above the control bar: the ordinary Timeline for a video
// of known length, the LiveTimeline for a live stream. Switching between
// the two makes a new one, so hover and preview start empty.
#pragma once

#include "PlayerScreen/TimelinePreviews.h"

#include <QWidget>

namespace orvane {

struct ViewEnvironment;

class PlayerTimeline : public QWidget {
    Q_OBJECT
public:
    PlayerTimeline(const ViewEnvironment& env, PreviewSource previews, QWidget* parent = nullptr);

    // The Timeline or LiveTimeline shown now.
    QWidget& current() const { return *current_; }

private:
    void refresh();

    const ViewEnvironment& env_;
    PreviewSource previews_;
    QWidget* current_ = nullptr;
    bool live_ = false;
};

} // namespace orvane
